// Tests run as root on the build machines, and root may write anywhere. While
// a TWithoutFilePrivileges lives, the calling thread has no capability that
// passes by file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER), so that a folder of mode 0555 cannot be written, as for a user.
// For any other user it changes nothing.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class TWithoutFilePrivileges {
public:
    TWithoutFilePrivileges() {
        if (::syscall(SYS_capget, &FHeader, FSaved) != 0) return;
        __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        FActive = ::syscall(SYS_capset, &FHeader, lowered) == 0;
        EXPECT_TRUE(FActive) << "cannot lower the thread's capabilities";
    }
    ~TWithoutFilePrivileges() {
        if (FActive) {
            EXPECT_EQ(::syscall(SYS_capset, &FHeader, FSaved), 0);
        }
    }
    TWithoutFilePrivileges(const TWithoutFilePrivileges&) = delete;
    TWithoutFilePrivileges& operator=(const TWithoutFilePrivileges&) = delete;

private:
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
    bool FActive = false;
};
