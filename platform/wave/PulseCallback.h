// A libpulse callback that calls a member function of the object given as
// libpulse's userdata: TPulseCallback<&T::Method>::Call takes the callback's
// arguments and the userdata last, as every libpulse callback does, and hands
// the arguments on to Method, typed.
//
// Thread: Call runs wherever libpulse calls it. Ownership: the object must
// outlive the registration.
#pragma once

template <auto Method> struct TPulseCallback;

template <class T, class... Args, void (T::*Method)(Args...)> struct TPulseCallback<Method> {
    static void Call(Args... Arguments, void* Self) {
        (static_cast<T*>(Self)->*Method)(Arguments...);
    }
};
