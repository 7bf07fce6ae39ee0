// Named objects as two programs see them: a mutex whose holder dies is abandoned, an event set
// by one process is seen by another and stays set until one waiter takes it, a section or event
// exists only while some process holds it.
#include <gtest/gtest.h>

#include <thread>

#include "backends.h"
#include "platform/kernel_objects.h"
#include "support/error_of.h"

namespace zavo::platform::testing {
namespace {

using namespace std::chrono_literals;

class KernelContract : public ::testing::TestWithParam<BackendKind> {
 protected:
  // Named objects are visible outside the test, so each test takes a fresh name and cannot meet
  // objects left by another run.
  void SetUp() override {
    backend_ = make_backend(GetParam());
    name_ = "Local\\ZAVOTest-" + unique_suffix();
  }
  KernelObjects& kernel() { return *backend_->platform().kernel; }
  std::unique_ptr<Backend> backend_;
  std::string name_;
};

TEST_P(KernelContract, MutexOfADeadHolderIsAbandoned) {
  auto peer = backend_->make_peer();
  std::string name = name_;
  // The step may run in another process, so it takes the name by value and reports only through
  // its result.
  ASSERT_TRUE(peer->run([name](KernelObjects& kernel, Keep& keep) {
    auto created = kernel.create_mutex(name);
    if (!created || created->already_existed) return false;
    if (created->object->wait(k_wait_forever) != WaitResult::Signaled) return false;
    // Objects moved into keep stay open after the step returns. Left in the local variable, the
    // mutex would be closed at once and there would be no live holder to kill.
    keep.emplace_back(std::move(created->object));
    return true;
  }));
  auto mine = kernel().create_mutex(name_);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->already_existed);
  // The peer is alive and holds the mutex, so this wait must run out.
  EXPECT_EQ(mine->object->wait(50ms), WaitResult::Timeout);
  peer->kill();
  // Abandoned still hands over ownership, which is why the release after it has to succeed. The
  // ten seconds are only an upper bound.
  EXPECT_EQ(mine->object->wait(10s), WaitResult::Abandoned);
  ASSERT_TRUE(mine->object->release());
  // The abandoned state is reported once. After a proper release the next wait is an ordinary one.
  EXPECT_EQ(mine->object->wait(0ms), WaitResult::Signaled);
  ASSERT_TRUE(mine->object->release());
}

TEST_P(KernelContract, MutexClosedWhileHeldIsAbandonedAndOnlyTheOwnerReleases) {
  auto first = kernel().create_mutex(name_);
  // A second handle to the same mutex within one process. It is the one that survives when the
  // first is closed.
  auto second = kernel().create_mutex(name_);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->already_existed);
  EXPECT_TRUE(second->already_existed);
#if !defined(__SANITIZE_THREAD__)
  // ThreadSanitizer reports every release of a mutex its thread does not hold, this one too.
  EXPECT_EQ(error_of(second->object->release()), k_error_not_owner);
#endif
  ASSERT_EQ(first->object->wait(k_wait_forever), WaitResult::Signaled);
  // Closes the handle without a release. The thread lives on, yet the next wait must learn that
  // the holder went away without finishing.
  first->object.reset();
  EXPECT_EQ(second->object->wait(1s), WaitResult::Abandoned);
  ASSERT_TRUE(second->object->release());
}

TEST_P(KernelContract, MutexBelongsToItsThreadAndCountsItsWaits) {
  auto first = kernel().create_mutex(name_);
  auto second = kernel().create_mutex(name_);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->object->wait(k_wait_forever), WaitResult::Signaled);
  // Ownership goes by thread and not by handle, so the same thread gets the mutex again through
  // the other handle and the count rises to 2.
  EXPECT_EQ(second->object->wait(0ms), WaitResult::Signaled);
  // Tries the mutex from a fresh thread without waiting. If it gets the mutex, that same thread
  // must give it back, since only the owner can, and the probe leaves the state as it found it.
  auto other_thread_wait = [&] {
    WaitResult result = WaitResult::Failed;
    std::thread([&] {
      result = second->object->wait(0ms);
      if (result == WaitResult::Signaled) (void)second->object->release();
    }).join();
    return result;
  };
  EXPECT_EQ(other_thread_wait(), WaitResult::Timeout);
  // Brings the count from 2 to 1. The other thread still cannot get in until the release through
  // the first handle brings it to 0.
  ASSERT_TRUE(second->object->release());
  EXPECT_EQ(other_thread_wait(), WaitResult::Timeout);  // still held once
  ASSERT_TRUE(first->object->release());
  EXPECT_EQ(other_thread_wait(), WaitResult::Signaled);
}

TEST_P(KernelContract, EventSetByAnotherProcessStaysSetForOneWaiter) {
  auto event = kernel().create_event(name_, false, false);
  ASSERT_TRUE(event);
  EXPECT_FALSE(event->already_existed);
  auto peer = backend_->make_peer();
  std::string name = name_;
  ASSERT_TRUE(peer->run([name](KernelObjects& kernel, Keep&) {
    auto opened = kernel.open_event(name);
    return opened && (*opened)->set().has_value();
  }));
  // The peer is gone before anyone waits, so the signal has to live in the event and not in the
  // process that set it.
  peer->kill();
  EXPECT_EQ(event->object->wait(0ms), WaitResult::Signaled);
  // The first wait used up the signal, so a second one finds nothing.
  EXPECT_EQ(event->object->wait(50ms), WaitResult::Timeout);
}

TEST_P(KernelContract, WaiterInAnotherProcessWakesWhenTheEventIsSet) {
  auto event = kernel().create_event(name_, false, false);
  ASSERT_TRUE(event);
  auto peer = backend_->make_peer();
  std::string name = name_;
  // start does not wait for the step's result as run does. With run, both sides would wait for
  // each other, because the event is set only below.
  peer->start([name](KernelObjects& kernel, Keep&) {
    auto created = kernel.create_event(name, false, false);
    return created && created->already_existed &&
           created->object->wait(k_wait_forever) == WaitResult::Signaled;
  });
  // This may happen before the peer waits or even before it opens the event. Both orders work,
  // since the signal stays until it is taken and this process keeps the event in existence.
  ASSERT_TRUE(event->object->set());
  EXPECT_TRUE(peer->answer());
}

TEST_P(KernelContract, EventOutlivesAWaiterKilledWhileWaiting) {
  auto event = kernel().create_event(name_, false, false);
  // The second event tells this test that the peer has opened the first one and is about to wait
  // on it.
  auto ready = kernel().create_event(name_ + "-ready", false, false);
  ASSERT_TRUE(event && ready);
  auto peer = backend_->make_peer();
  std::string name = name_;
  peer->start([name](KernelObjects& kernel, Keep&) {
    auto waiting = kernel.open_event(name);
    auto told = kernel.open_event(name + "-ready");
    if (!waiting || !told || !(*told)->set()) return false;
    return (*waiting)->wait(k_wait_forever) == WaitResult::Signaled;
  });
  // A timed wait would end at once on the sim's virtual time while the peer runs on.
  ASSERT_EQ(ready->object->wait(k_wait_forever), WaitResult::Signaled);
  // The peer reports ready just before its long wait, so this pause gives it time to be inside the
  // wait when it is killed.
  backend_->platform().clock->sleep(std::chrono::milliseconds(50));
  peer->kill();
  ASSERT_TRUE(event->object->set());
  // The signal must not be spent on the dead waiter: the next live one gets it.
  EXPECT_EQ(event->object->wait(0ms), WaitResult::Signaled);
  // A later waiter must still be woken by a later set.
  auto second = kernel().create_event(name_, false, false);
  ASSERT_TRUE(second);
  WaitResult woken = WaitResult::Failed;
  std::thread waiter([&] { woken = second->object->wait(k_wait_forever); });
  backend_->platform().clock->sleep(std::chrono::milliseconds(50));
  // Should the thread not be waiting yet, the signal stays set and its wait still ends.
  ASSERT_TRUE(event->object->set());
  waiter.join();
  EXPECT_EQ(woken, WaitResult::Signaled);
}

TEST_P(KernelContract, EventExistsOnlyWhileSomeProcessHoldsIt) {
  EXPECT_EQ(error_of(kernel().open_event(name_)), k_error_file_not_found);
  auto peer = backend_->make_peer();
  std::string name = name_;
  ASSERT_TRUE(peer->run([name](KernelObjects& kernel, Keep& keep) {
    auto created = kernel.create_event(name, false, false);
    if (!created) return false;
    keep.emplace_back(std::move(created->object));
    return true;
  }));
  {
    // The scope closes this handle before the kill. Left open, it would keep the event alive and
    // the last check would find it.
    auto opened = kernel().open_event(name_);
    ASSERT_TRUE(opened);
    // Kinds share one set of names: a name in use by an event cannot be taken for a mutex.
    EXPECT_EQ(error_of(kernel().create_mutex(name_)), k_error_invalid_handle);
  }
  peer->kill();
  EXPECT_EQ(error_of(kernel().open_event(name_)), k_error_file_not_found);
}

TEST_P(KernelContract, UnnamedEventsResetAsAskedAndWakeAnotherThread) {
  // The first argument asks for manual reset, the second for the starting state. This event starts
  // set and is reset by the first wait that succeeds, while the manual one stays set through both
  // of its waits.
  auto automatic = kernel().create_unnamed_event(false, true);
  auto manual = kernel().create_unnamed_event(true, false);
  ASSERT_TRUE(automatic && manual);
  EXPECT_EQ((*automatic)->wait(0ms), WaitResult::Signaled);
  EXPECT_EQ((*automatic)->wait(0ms), WaitResult::Timeout);
  ASSERT_TRUE((*manual)->set());
  EXPECT_EQ((*manual)->wait(0ms), WaitResult::Signaled);
  EXPECT_EQ((*manual)->wait(0ms), WaitResult::Signaled);
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE((*automatic)->set());
  });
  // The event was used up above, so only the other thread's set can end this wait.
  EXPECT_EQ((*automatic)->wait(k_wait_forever), WaitResult::Signaled);
  setter.join();
}

TEST_P(KernelContract, SectionIsSharedAndFreedWithItsLastHolder) {
  auto peer = backend_->make_peer();
  std::string name = name_;
  ASSERT_TRUE(peer->run([name](KernelObjects& kernel, Keep& keep) {
    auto created = kernel.create_section(name, 336);
    if (!created || created->already_existed || created->object->view().size() != 336) {
      return false;
    }
    created->object->view()[0] = 42;
    // The first and last of the 336 bytes are written, so the check on the other side covers the
    // full length and not just the start.
    created->object->view()[335] = 7;
    keep.emplace_back(std::move(created->object));
    return true;
  }));
  {
    // This handle too must close before the kill, or the section would outlive its peer.
    auto second = kernel().create_section(name_, 336);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->already_existed);
    EXPECT_EQ(second->object->view()[0], 42);
    EXPECT_EQ(second->object->view()[335], 7);
    // Reads the content by name alone, without a handle from this test to pass in.
    auto read = kernel().read_section(name_, 336);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[0], 42);
  }
  peer->kill();
  EXPECT_EQ(error_of(kernel().read_section(name_, 336)), k_error_file_not_found);
  auto fresh = kernel().create_section(name_, 336);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->already_existed);
  // A section made again under the same name starts zeroed. The 42 written by the earlier holder
  // must not come through.
  EXPECT_EQ(fresh->object->view()[0], 0);
  EXPECT_EQ(error_of(kernel().create_section(name_ + "-empty", 0)), k_error_invalid_parameter);
}

INSTANTIATE_TEST_SUITE_P(Backends, KernelContract,
                         ::testing::Values(BackendKind::Sim, BackendKind::Posix),
                         [](const auto& info) { return backend_name(info.param); });

}  // namespace
}  // namespace zavo::platform::testing
