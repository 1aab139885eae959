#include "internal/plugin/generator.h"

#include <gtest/gtest.h>

#include "internal/config/config.h"

namespace {

TEST(NewPluginGenerator, KeepsACopyOfTheBaseDirectory) {
  config::Config cfg;
  cfg.ReposBaseDir = "/srv/repos";
  auto gen = plugin::NewPluginGenerator(cfg, "/etc/plugins");
  ASSERT_TRUE(gen.has_value());
  cfg.ReposBaseDir = "/elsewhere";
  EXPECT_EQ(gen->reposDir(), "/srv/repos");
  EXPECT_EQ(gen->pluginsDir(), "/etc/plugins");
}

}  // namespace
