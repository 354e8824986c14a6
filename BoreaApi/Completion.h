// How kit operations hand over their results: a completion object, a plain
// callback, an event to wait on, or any mix, carried by a container that the
// caller passes to the operation.
#pragma once

#include "BoreaApi/EventHolder.h"

#include <memory>

namespace QELAPI {

class CompletionBase {
public:
    virtual ~CompletionBase() = default;
};

template <typename T>
class Completion : public CompletionBase {
public:
    explicit Completion(bool deleteAfterCompletion = false) : deleteAfterCompletion(deleteAfterCompletion) {}
    virtual void Complete(T) { Done(); }
    // Deletes an auto-deleting completion; nothing may touch it afterwards.
    void Done() {
        if (deleteAfterCompletion) delete this;
    }

    bool deleteAfterCompletion;
};

template <typename T, typename D>
class CompletionWithContents : public Completion<T> {
public:
    using Callback = void (*)(T, D);
    CompletionWithContents(Callback callback, D contents, bool deleteAfterCompletion)
        : Completion<T>(deleteAfterCompletion), contents(std::move(contents)), callback(callback) {}

    void Complete(T result) override {
        // Done runs even when the callback throws, so an auto-deleting one is never leaked.
        struct DoneOnExit {
            Completion<T>* c;
            ~DoneOnExit() { c->Done(); }
        } done{this};
        Complete(result, contents);
    }
    virtual void Complete(T result, D data) {
        if (callback) callback(result, data);
    }

    D contents;
    Callback callback;
};

class CompletionContainerBase {
public:
    virtual ~CompletionContainerBase() = default;
    virtual bool IsEmpty() const = 0;
};

template <typename T>
class CompletionContainer : public CompletionContainerBase {
public:
    using Callback = void (*)(T);

    CompletionContainer() : event(std::make_shared<EventHolder>(false)) {}
    // The completion stays its creator's (or its own, when it deletes itself).
    explicit CompletionContainer(Completion<T>* c) : completion(c), event(std::make_shared<EventHolder>(false)) {}
    explicit CompletionContainer(Callback cb) : callback(cb), event(std::make_shared<EventHolder>(false)) {}
    // Copies share the event and own no completion.
    CompletionContainer(const CompletionContainer& o)
        : callback(o.callback), completion(o.completion), signal(o.signal), event(o.event) {}
    CompletionContainer& operator=(const CompletionContainer& o) {
        if (this == &o) return *this;
        // Only a completion this container owns is freed here: an unowned one
        // may still be waiting in a copy.
        if (ownsCompletion && completion != o.completion) delete completion;
        ownsCompletion = false;
        callback = o.callback;
        completion = o.completion;
        signal = o.signal;
        event = o.event;
        return *this;
    }
    ~CompletionContainer() override {
        if (ownsCompletion) delete completion;
    }

    bool IsEmpty() const override { return !signal && !callback && !completion; }

    void OwnCompletion(bool own) {
        if (!completion) return;
        if (own) {
            completion->deleteAfterCompletion = false;
            ownsCompletion = true;
        } else if (ownsCompletion) {
            completion->deleteAfterCompletion = true;
            ownsCompletion = false;
        }
    }

    // Callback, then completion, then the event: a waiter on the event wakes
    // only when the others have run. A throw in one step skips none of the others.
    void Complete(T result) const {
        try {
            if (callback) callback(result);
        } catch (...) {
        }
        try {
            if (completion) completion->Complete(result);
        } catch (...) {
        }
        if (signal && event) event->Set();
    }

    // For a caller that blocks on the event.
    void SignalWhenComplete() {
        signal = true;
        if (!event) event = std::make_shared<EventHolder>(false);
    }
    void Wait() { event->Wait(); }
    bool WaitFor(int ms) { return event->WaitFor(ms); }

    Callback callback = nullptr;
    Completion<T>* completion = nullptr;
    bool ownsCompletion = false;
    bool signal = false;
    std::shared_ptr<EventHolder> event;
};

// Runs a container-taking operation for a caller that gives a callback and a
// user-data pointer: the completion deletes itself after its one run.
template <typename T, typename Operation>
auto CallWithCallbackAndData(void (*callback)(T, void*), void* data, Operation operation) {
    auto* c = new CompletionWithContents<T, void*>(callback, data, true);
    CompletionContainer<T> container(c);
    return operation(container);
}

// Holds a new object until someone takes it over (Release) or it is deleted here.
template <typename T>
class OwningPointer {
public:
    explicit OwningPointer(T* p) : p_(p) {}
    ~OwningPointer() {
        if (owns_) delete p_;
    }
    OwningPointer(const OwningPointer&) = delete;
    OwningPointer& operator=(const OwningPointer&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T* Release() {
        owns_ = false;
        return p_;
    }

private:
    bool owns_ = true;
    T* p_;
};

// The same for a plain buffer from new[].
class OwningBuffer {
public:
    explicit OwningBuffer(unsigned char* p) : p_(p) {}
    ~OwningBuffer() {
        if (owns_) delete[] p_;
    }
    OwningBuffer(const OwningBuffer&) = delete;
    OwningBuffer& operator=(const OwningBuffer&) = delete;
    unsigned char* get() const { return p_; }
    unsigned char* Release() {
        owns_ = false;
        return p_;
    }

private:
    bool owns_ = true;
    unsigned char* p_;
};

}  // namespace QELAPI
