/*
 * Checks how a finished operation is delivered through a CompletionContainer: first the plain
 * callback, then the Completion object, then the event. The tests call Complete with a number and
 * look at what ran, in the order logged in one shared vector, which the tests that read it clear
 * first. Deletion counters show who frees a Completion: the object itself after it has run, a
 * container that has taken ownership, or the caller.
 */
#include "BoreaApi/Completion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <stdexcept>
#include <vector>

using QELAPI::Completion;
using QELAPI::CompletionContainer;
using QELAPI::CompletionWithContents;

namespace {

std::vector<int> order;

// Logs its run as 100 + r, so Complete(7) leaves 107, which cannot be mistaken for the 7 logged by
// Callback. Done() comes last because an auto-deleting object is destroyed once it has run, and
// its members must not be touched after that. The counter behind deleted has to outlive the
// object; null switches counting off.
struct Counting : Completion<int> {
    explicit Counting(bool autoDelete, int* deleted = nullptr) : Completion<int>(autoDelete), deleted(deleted) {}
    ~Counting() override {
        if (deleted) ++*deleted;
    }
    void Complete(int r) override {
        order.push_back(100 + r);
        Done();
    }
    int* deleted;
};

void Callback(int r) { order.push_back(r); }
void Throwing(int) { throw std::runtime_error("callback"); }

}  // namespace

TEST(Completion, DefaultContainerIsEmptyAndDeliversNothing) {
    order.clear();
    CompletionContainer<int> c;
    EXPECT_TRUE(c.IsEmpty());
    c.Complete(1);
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(c.event->IsSet());
}

TEST(Completion, CallbackThenCompletionThenEvent) {
    order.clear();
    // No auto-delete here: the object lives on the stack and must not be passed to delete.
    Counting k(false);
    CompletionContainer<int> c(&k);
    c.callback = Callback;
    c.SignalWhenComplete();
    EXPECT_FALSE(c.IsEmpty());
    c.Complete(7);
    EXPECT_EQ(order, (std::vector<int>{7, 107}));
    EXPECT_TRUE(c.event->IsSet());
}

TEST(Completion, SignalsOnlyAfterTheCallbackHasRun) {
    // A waiter woken by the event must find the callback's work done.
    static std::atomic<bool> ran{false};
    // The flag is static, so the lambda can use it without a capture. The 30 ms pause gives a
    // signal sent too early time to wake the waiter while ran is still false.
    CompletionContainer<int> c([](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ran = true;
    });
    c.SignalWhenComplete();
    CompletionContainer<int> copy(c);
    std::thread t([&] { copy.Complete(1); });
    c.Wait();
    EXPECT_TRUE(ran);
    t.join();
}

TEST(Completion, ThrowingCallbackStillRunsCompletionAndSignals) {
    order.clear();
    int deleted = 0;
    auto* k = new Counting(true, &deleted);
    CompletionContainer<int> c(k);
    c.callback = Throwing;
    c.SignalWhenComplete();
    c.Complete(3);
    // Throwing logs nothing, so 103 alone shows that the exception stayed inside Complete and did
    // not keep the Completion from running.
    EXPECT_EQ(order, (std::vector<int>{103}));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(c.event->IsSet());
}

TEST(Completion, CopiesShareTheEventAndOwnNothing) {
    int deleted = 0;
    {
        CompletionContainer<int> a(new Counting(false, &deleted));
        a.OwnCompletion(true);
        a.SignalWhenComplete();
        {
            // The copy holds the same Completion pointer without owning it, so leaving this block
            // must keep deleted at 0. The count reaches 1 when the owner goes out of scope.
            CompletionContainer<int> b(a);
            EXPECT_EQ(b.event, a.event);
            EXPECT_FALSE(b.ownsCompletion);
            b.Complete(1);
        }
        EXPECT_TRUE(a.event->IsSet());
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(Completion, AssignmentFreesOnlyAnOwnedCompletion) {
    int deleted = 0;
    auto* autoDel = new Counting(true, &deleted);
    CompletionContainer<int> holder(autoDel);
    CompletionContainer<int> queued;
    queued = holder;          // as the engine puts a caller's container into an operation
    holder = CompletionContainer<int>();
    EXPECT_EQ(deleted, 0);    // still waiting in the queued copy
    queued.Complete(1);       // runs once and frees itself
    EXPECT_EQ(deleted, 1);

    CompletionContainer<int> owner(new Counting(true, &deleted));
    owner.OwnCompletion(true);  // taken over: no longer deletes itself
    EXPECT_FALSE(owner.completion->deleteAfterCompletion);
    owner = CompletionContainer<int>();
    EXPECT_EQ(deleted, 2);
}

TEST(Completion, OwnCompletionFalseHandsItBack) {
    int deleted = 0;
    auto* k = new Counting(false, &deleted);
    CompletionContainer<int> c(k);
    c.OwnCompletion(true);
    c.OwnCompletion(false);
    // The object was built with auto-delete off, yet giving up ownership switches it on:
    // OwnCompletion(false) does not restore the constructor's setting.
    EXPECT_TRUE(k->deleteAfterCompletion);
    c.Complete(2);  // deletes itself
    EXPECT_EQ(deleted, 1);
}

TEST(Completion, CallbackAndDataWrapperFreesOnceAfterItsCallback) {
    static int calls;
    static void* seen;
    calls = 0;
    seen = nullptr;
    int data = 5;
    // The wrapper hands the second lambda a container and returns that lambda's result, hence 42.
    // The operation completes a copy, so the wrapper's data must be freed once although two
    // containers refer to it.
    auto result = QELAPI::CallWithCallbackAndData<int>(
        [](int r, void* d) {
            ++calls;
            seen = d;
            EXPECT_EQ(r, 9);
        },
        &data, [](CompletionContainer<int>& c) {
            CompletionContainer<int> copy(c);
            copy.Complete(9);
            return 42;
        });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &data);  // ASan reports a leak or a double free otherwise
}

TEST(Completion, ContentsCompletionThrowingStillFreesItself) {
    auto* c = new CompletionWithContents<int, int>([](int, int) { throw std::runtime_error("x"); }, 1, true);
    CompletionContainer<int> box(c);
    box.SignalWhenComplete();
    box.Complete(0);
    EXPECT_TRUE(box.event->IsSet());  // and ASan sees no leak
}

TEST(Completion, OwningPointerDeletesUnlessReleased) {
    int deleted = 0;
    { QELAPI::OwningPointer<Counting> p(new Counting(false, &deleted)); }
    EXPECT_EQ(deleted, 1);
    Counting* kept;
    {
        QELAPI::OwningPointer<Counting> p(new Counting(false, &deleted));
        // After Release the pointer's destructor leaves the count at 1, and the test has to delete
        // the object itself.
        kept = p.Release();
    }
    EXPECT_EQ(deleted, 1);
    delete kept;
}
