#pragma once

#include <QScopedValueRollback>

// A flag that says a step is under way, so that the handlers the step sets off (an
// after-scroll rule, a change handler) can stand aside. Anyone may read it; it is raised only
// by a Hold, for as long as the Hold lives, and the Hold puts back the value it found, also
// when the step raises.
class ReentryFlag {
public:
    ReentryFlag() = default;
    ReentryFlag(const ReentryFlag&) = delete;
    ReentryFlag& operator=(const ReentryFlag&) = delete;

    bool IsSet() const { return set_; }
    explicit operator bool() const { return set_; }

    class [[nodiscard]] Hold {
    public:
        explicit Hold(ReentryFlag& flag) : rollback_(flag.set_, true) {}

    private:
        QScopedValueRollback<bool> rollback_;
    };

private:
    bool set_ = false;
};
