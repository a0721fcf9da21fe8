// One updater at a time: the first holder of a name has it until it lets go.
#include <gtest/gtest.h>

#include <memory>

#include "platform/os/named_mutex.h"
#include "tests/support/platform_kind.h"

namespace {

TEST(NamedMutex, SecondHolderFindsItTakenUntilTheFirstLetsGo) {
  const String name = u"QuorvexUpdaterTest";
  auto first = std::make_unique<TNamedMutex>(name);
  EXPECT_FALSE(first->AlreadyExists());
  EXPECT_TRUE(TNamedMutex(name).AlreadyExists());
  first.reset();
  EXPECT_FALSE(TNamedMutex(name).AlreadyExists());
}

// On Windows the lock lies in a namespace only elevated administrators reach. Wine's boundary
// descriptors are a stub: there it falls back to the session's namespace, and still ends a
// second holder (above). The native lock is a file lock, which no namespace concerns.
TEST(NamedMutex, LiesWhereNoProgramWithoutElevationCanTakeItFirst) {
  const TNamedMutex lock(u"QuorvexUpdaterPlaceTest");
  EXPECT_EQ(lock.UserCouldHoldIt(), RunningUnderWine());
}

// The session's namespace only where the system has no private namespaces; a namespace that
// exists but could not be made or opened takes no lock at all.
TEST(NamedMutex, FallsBackOnlyWhereNoPrivateNamespaceExists) {
  EXPECT_EQ(LockPlace(true, true), TLockPlace::lpPrivateNamespace);
  EXPECT_EQ(LockPlace(false, false), TLockPlace::lpSessionNamespace);
  EXPECT_EQ(LockPlace(true, false), TLockPlace::lpNone);
  const TNamedMutex lock(u"QuorvexUpdaterWhereTest");
  EXPECT_TRUE(lock.Failure().empty()) << StringToUtf8(lock.Failure());
  EXPECT_FALSE(lock.Where().empty());
}

}  // namespace
