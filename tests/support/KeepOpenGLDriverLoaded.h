#pragma once
// The OpenGL driver (Mesa's, loaded at run time) and the libraries it and Qt's
// platform plugins bring are unloaded before the sanitizers' end checks: the
// buffers the driver's globals held then count as leaks of an unnamed module
// (the address sanitizer's leak check), and a library whose calls the thread
// sanitizer is told to ignore (support/tsan.supp) ends the program with an
// error when it goes. Every library loaded when the tests end is kept loaded
// to the end, so that those buffers are reachable and no leak, and no ignored
// library goes; every other leak and race still counts
// (support/lsan-xcb.supp names the one library whose leak is let pass). A
// test program registers it once:
//   ::testing::AddGlobalTestEnvironment(new KeepOpenGLDriverLoaded);
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

class KeepOpenGLDriverLoaded : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::vector<std::string> loaded;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                const std::string name = info->dlpi_name ? info->dlpi_name : "";
                if (name.find(".so") != std::string::npos) static_cast<std::vector<std::string>*>(out)->push_back(name);
                return 0;
            },
            &loaded);
        for (const std::string& l : loaded) ::dlopen(l.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
};
