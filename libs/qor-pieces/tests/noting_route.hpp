#pragma once
// A route for tests that notes every name it is asked to open.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor_core/routes.hpp"

namespace qor_pieces_test {

// Notes every name it is asked to open and takes each.
class NotingRoute final : public qor_core::Route {
 public:
  explicit NotingRoute(std::shared_ptr<std::vector<std::string>> opened)
      : opened_(std::move(opened)) {}
  bool open(std::string_view name) override {
    opened_->emplace_back(name);
    return true;
  }
  bool back() override { return false; }
  std::string current() override { return {}; }
  bool push(std::string_view) override { return false; }
  std::vector<std::string> path() override { return {}; }
  std::uint64_t depth() override { return 0; }
  bool active() override { return true; }
  std::uint64_t level() const override { return 0; }

 private:
  std::shared_ptr<std::vector<std::string>> opened_;
};

}  // namespace qor_pieces_test
