/*
 * Declares functions that carry out a single step and answer with a Response, so a caller can
 * treat all operations alike. Most act on the automation host passed in and read their arguments
 * from a typed step payload; operations without arguments take no payload. A failure in a Response
 * says whether it is worth retrying, and the assertions defined in assertion_arms.cpp rely on
 * that: they check the present state and leave waiting and repeating to the caller. Captures also
 * need the caller's job id.
 */
#pragma once
// The executor's arms, one per operation, by group.

#include "executor/executor.hpp"

namespace qor_script::arms {

namespace step = qor_script_protocol::step;

// Queries about element ids.
Response id_catalog(AutomationHost& host);
Response id_mounted(AutomationHost& host);

// Waits.
Response wait_for(AutomationHost& host, const step::WaitFor& wait);
Response wait_idle(AutomationHost& host);

// Memory.
Response memory_usage(AutomationHost& host, const step::MemoryUsage& usage);
Response memory_watch();

// Focus.
Response focus(AutomationHost& host, const step::Focus& focus);
Response assert_focused(AutomationHost& host, const step::AssertFocused& expected);

// Gestures and input.
Response scroll_to(AutomationHost& host, const step::ScrollTo& scroll);
Response tap(AutomationHost& host, const step::Tap& tap);
Response key(AutomationHost& host, const step::Key& key);
Response drag(AutomationHost& host, const step::Drag& drag);
Response hover(AutomationHost& host, const step::Hover& hover);
Response pan(AutomationHost& host, const step::Pan& pan);
Response pinch(AutomationHost& host, const step::Pinch& pinch);
Response submit(AutomationHost& host, const step::Submit& submit);
Response input(AutomationHost& host, const step::Input& input);

// Values.
Response set_value(AutomationHost& host, const step::SetValue& set);
Response toggle(AutomationHost& host, const step::Toggle& toggle);
Response activate(AutomationHost& host, const step::Activate& activate);
Response select(AutomationHost& host, const step::Select& select);

// Lists, trees and undo.
Response reorder(AutomationHost& host, const step::Reorder& reorder);
Response delete_row(AutomationHost& host, const step::DeleteRow& del);
Response swipe_row(AutomationHost& host, const step::SwipeRow& swipe);
// Undo, or redo when `redo`.
Response undo_redo(AutomationHost& host, bool redo);
Response expand(AutomationHost& host, const step::Expand& expand);
Response tree_move(AutomationHost& host, const step::TreeMove& move);

// Menus, toolbar and web views.
Response context_menu(AutomationHost& host, const step::ContextMenu& menu);
Response menu(AutomationHost& host, const step::Menu& menu);
Response toolbar(AutomationHost& host, const step::Toolbar& bar);
Response web_eval(AutomationHost& host, const step::WebEval& eval);

// Assertions.
Response assert_visible(AutomationHost& host, const step::AssertVisible& assert);
// Passes as soon as the id is not found, so it also passes before the element has ever appeared.
// Wait for the element first if its removal is the point.
Response assert_missing(AutomationHost& host, const step::AssertMissing& assert);
// Weaker than assert_missing: an element that exists but has no visible area, or is natively
// invisible, passes here and fails there.
Response assert_hidden(AutomationHost& host, const step::AssertHidden& assert);
// The expected text comes from a key with arguments or is given directly; the key wins if both are
// set.
Response assert_text(AutomationHost& host, const step::AssertText& assert);
// The JSON type of the expected value chooses which part of the element is compared.
Response assert_value(AutomationHost& host, const step::AssertValue& assert);
Response assert_frame(AutomationHost& host, const step::AssertFrame& want);
// Looks through all the URLs the host reports, not just the latest, so an earlier opening
// satisfies it too.
Response assert_opened_url(AutomationHost& host, const step::AssertOpenedUrl& assert);
Response assert_announced(AutomationHost& host, const step::AssertAnnounced& assert);
Response assert_native(AutomationHost& host, const step::AssertNative& want);
// Concerns everything the host has drawn, not one element.
Response assert_no_placeholders(AutomationHost& host, const step::AssertNoPlaceholders& assert);
Response a11y_audit(AutomationHost& host, const step::A11yAudit& audit);

// Pixels and captures; `job_id` names the render checkpoint they wait for.
Response sample_pixel(AutomationHost& host, const step::SamplePixel& sample, std::uint32_t job_id);
// Every retry must pass the job_id of the first attempt, as run_action does by choosing it before
// its loop; a new one each time would mean a new checkpoint to wait for.
Response screenshot(AutomationHost& host, const step::Screenshot& shot, std::uint32_t job_id);

// Windows and navigation.
Response close_window(AutomationHost& host, const step::CloseWindow& close);
Response deep_link(AutomationHost& host, const step::DeepLink& link);
Response open_url(AutomationHost& host, const step::OpenUrl& open);
Response navigate(AutomationHost& host, const step::Navigate& go);
Response nav_back(AutomationHost& host, const step::NavBack& back);
Response assert_route(AutomationHost& host, const step::AssertRoute& want);

// Presentations.
Response dialog_mode(AutomationHost& host, const step::DialogMode& mode);
Response assert_not_presented(AutomationHost& host);
Response assert_presented(AutomationHost& host, const step::AssertPresented& want);
Response respond(AutomationHost& host, const step::Respond& respond);

// In-process tests.
Response tests();
Response run_tests(AutomationHost& host, const step::RunTests& run);

// Size classes.
Response size_class(AutomationHost& host, const step::SizeClass& force);
Response resize(AutomationHost& host, const step::Resize& resize);

}  // namespace qor_script::arms
