#pragma once
// The OpenGL driver (Mesa's, loaded at run time) is unloaded before the
// sanitizer build's leak check, and the buffers its globals held then count
// as leaks of an unnamed module. Kept loaded to the end, they are reachable
// and no leak; every other leak still counts (support/lsan-xcb.supp names
// the one library whose leak is let pass). A test program registers it once:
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
        std::vector<std::string> drivers;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                const std::string name = info->dlpi_name ? info->dlpi_name : "";
                if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
                    static_cast<std::vector<std::string>*>(out)->push_back(name);
                return 0;
            },
            &drivers);
        for (const std::string& d : drivers) ::dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
};
