// One reference to a libpulse operation (pa_operation), let go of when the
// holder goes: a request whose answer is still wanted, or one made only for
// its effect (Forget).
//
// Thread: that of the libpulse context the operation belongs to.
// Ownership: holds one reference; moving hands it on.
#pragma once

#include <utility>

struct pa_operation;

class TPulseOperation {
public:
    TPulseOperation() = default;
    // Takes over the reference libpulse returned (none when Operation is null).
    explicit TPulseOperation(pa_operation* Operation) : operation(Operation) {}
    ~TPulseOperation() { Reset(); }
    TPulseOperation(TPulseOperation&& Other) noexcept
        : operation(std::exchange(Other.operation, nullptr)) {}
    TPulseOperation& operator=(TPulseOperation&& Other) noexcept {
        if (this != &Other) {
            Reset();
            operation = std::exchange(Other.operation, nullptr);
        }
        return *this;
    }
    TPulseOperation(const TPulseOperation&) = delete;
    TPulseOperation& operator=(const TPulseOperation&) = delete;

    // True while an operation is held.
    explicit operator bool() const { return operation != nullptr; }

    // Lets go of the operation; its callback may still run.
    void Reset();
    // Cancels the operation (its callback never runs) and lets go of it.
    void Cancel();

    // Lets go at once of an operation made only for its effect.
    static void Forget(pa_operation* Operation) { TPulseOperation{Operation}; }

private:
    pa_operation* operation = nullptr;
};
