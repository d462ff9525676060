// The fixture the market module's simulator tests share.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_value.h"
#include "modules/market/testing/market_sim.h"
#include "support/temp_home.h"

namespace tavelund::modules::market::testing {

// Gives each test a new simulator and module, runs operations on them as JSON text, and reads
// single fields out of the answers.
class MarketSimTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart("first"); }

  // A fresh simulator, project list, store and module, over files in a folder of their own.
  void Restart(const std::string& name) {
    // The module goes first because it works over the registry, store and relay of the fixture
    // that made it.
    module_.reset();
    sim_.reset();
    auto started = MarketSim::Start(test_support::TestHome() / name);
    // A failed assertion returns from Restart only, leaving both pointers null for a test that
    // called it directly.
    ASSERT_TRUE(started) << started.error().message();
    sim_ = std::move(*started);
    module_ = sim_->NewMarketModule();
  }

  core::Partial<std::string> Run(std::string_view operation, const std::string& payload,
                                 std::optional<std::string> account = std::nullopt) {
    return sim_->Invoke(*module_, operation, payload, std::move(account));
  }
  // The answer's JSON; fails the test on an error.
  json::Value Ok(const core::Partial<std::string>& answer) {
    EXPECT_FALSE(answer.error) << answer.error.message();
    core::Result<json::Value> parsed = json::Parse(answer.value);
    return parsed ? *parsed : json::Value{};
  }
  core::Partial<std::string> Submit() { return Run("submitProject", sim_->SubmitPayload()); }
  json::Value Status() { return Ok(Run("getDeploymentRegistration", sim_->RefPayload())); }

  // Returns a pointer into `object`, which must outlive it. With duplicate keys the first wins.
  static const json::Value* Get(const json::Value& object, std::string_view key) {
    for (const json::Member& m : object.members) {
      if (m.key == key) return &m.value;
    }
    return nullptr;
  }
  static std::string Text(const json::Value& object, std::string_view key) {
    const json::Value* v = Get(object, key);
    // The marker tells a missing key from one with empty text.
    return v ? v->text : "<absent>";
  }
  static bool Flag(const json::Value& object, std::string_view key) {
    const json::Value* v = Get(object, key);
    // A missing key and a value of another kind read as false too.
    return v && v->kind == json::Kind::kBool && v->boolean;
  }
  static bool IsNull(const json::Value& object, std::string_view key) {
    const json::Value* v = Get(object, key);
    // A missing key is not null: this gives false for it.
    return v && v->kind == json::Kind::kNull;
  }

  // Declared before the module, so it is destroyed after it.
  std::unique_ptr<MarketSim> sim_;
  std::shared_ptr<Module> module_;
};

}  // namespace tavelund::modules::market::testing
