// One updater at a time: the first holder of a name has it until it lets go.
#include <gtest/gtest.h>

#include <memory>

#include "platform/os/named_mutex.h"

TEST(NamedMutex, SecondHolderFindsItTakenUntilTheFirstLetsGo) {
  const String name = u"QuorvexUpdaterTest";
  auto first = std::make_unique<TNamedMutex>(name);
  EXPECT_FALSE(first->AlreadyExists());
  EXPECT_TRUE(TNamedMutex(name).AlreadyExists());
  first.reset();
  EXPECT_FALSE(TNamedMutex(name).AlreadyExists());
}
