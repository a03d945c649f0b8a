#pragma once

// Internal to the fb layer: a status wrapper that throws FbException, owned for one call.
#include "database/fb/FbApi.h"

#include <firebird/Interface.h>

namespace fb {

class Status {
public:
    Status() : raw_(master()->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* raw_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// Runs `body`, turning the library's exception into FbError.
template <class F>
auto guarded(F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const Firebird::FbException& e) {
        raise(e.getStatus());
    }
}

}  // namespace fb
