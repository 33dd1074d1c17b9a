// Alerts about saves: changes that are not being saved, changes that could not be merged, and
// stored data that was not text and was moved out of the store.
#include "save_notice.hpp"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "qor/async.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/modal_request.hpp"
#include "qor_core/presentation.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_app {
namespace {

// Presents the alert and ends when it is answered; the answer asks nothing further.
class Notice final : public qor::LocalFuture<qor::Unit> {
 public:
  explicit Notice(qor::BoxedFuture<qor_core::ModalAnswer> answer) : answer_(std::move(answer)) {}

  qor::Poll<qor::Unit> poll(const qor::Waker& waker) override {
    if (!answer_->poll(waker)) return std::nullopt;
    return qor::Unit{};
  }

 private:
  qor::BoxedFuture<qor_core::ModalAnswer> answer_;
};

}  // namespace

void show_save_notice(std::string_view title_key, std::string message) {
  qor_reactive::try_post_main_task(
      [title_key = std::string(title_key), message = std::move(message)]() mutable {
        qor_core::modal::Alert alert;
        alert.title = qor_localization::tr(title_key);
        alert.message = std::move(message);
        qor_core::AlertButton ok;  // the default style: the notice asks nothing
        ok.label = qor_localization::tr("qor_ok");
        alert.buttons.push_back(std::move(ok));
        qor_core::spawn_presentation_task(
            std::make_unique<Notice>(qor_core::begin_presentation(std::move(alert))));
      });
}

void watch_failing_saves() {
  on_saves_failing(qor::share_fn<void(const std::string&)>(
      [](const std::string& reason) { show_save_notice("qor_saves_failing", reason); }));
}

void watch_store_lines_aside() {
  qor_part_preferences::set_prefs_aside_listener(
      qor::share_fn<void(const std::filesystem::path&)>([](const std::filesystem::path& aside) {
        show_save_notice("qor_saves_store_unreadable", aside.string());
      }));
}

}  // namespace qor_app
