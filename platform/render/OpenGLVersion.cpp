/*
 * Holds the program kind and test-version switch in two file-scope atomics behind the static
 * accessors, starting at 0 and off.
 */
#include "OpenGLVersion.h"

#include <atomic>

namespace {
std::atomic<int> g_exeType{0};
std::atomic<bool> g_test{false};
}  // namespace

void OpenGLVersion::Setmy_exe_type(int type) { g_exeType = type; }
int OpenGLVersion::Getmy_exe_type() { return g_exeType; }
void OpenGLVersion::Set_btestversion(bool on) { g_test = on; }
void OpenGLVersion::Set_btestversion() { g_test = !g_test; }
bool OpenGLVersion::Get_btestversion() { return g_test; }
