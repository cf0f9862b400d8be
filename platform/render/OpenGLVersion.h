#pragma once
// What the renderer knows of the program it serves: the program kind and the
// test-version switch. In the test version the 3D view shows its frame
// figures (draw calls and uploads of the last frame) in the upper left corner.
class OpenGLVersion
{
public:
    static void Setmy_exe_type(int type);
    static int Getmy_exe_type();
    static void Set_btestversion(bool on);
    // Switches the test version on when off and off when on.
    static void Set_btestversion();
    static bool Get_btestversion();
};
