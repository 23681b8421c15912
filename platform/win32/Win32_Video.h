#pragma once

// SDL's video and event subsystems as the window and message functions need them: started on first use with the
// hints this layer relies on, and kept for the rest of the process.

class Win32_Video
{
public:
    // Starts video (and events) once; false when SDL has no video here.
    static bool start();
    // Starts the events subsystem alone when nothing has started SDL yet; false when it cannot start.
    static bool startEvents();
    // Whether SDL's events are running, whoever started them.
    static bool eventsRunning();
    // False for the drivers without a window manager (offscreen, dummy), where nothing moves the input focus.
    static bool hasWindowManager();
    // A display, a window manager and not a CI run: only then may the program show boxes or start programs.
    static bool isDesktopSession();
    // The desktop's resolution and the part of it not taken by panels; 1024 x 768 when there is no video.
    static void desktopSize(int& width, int& height);
    static void workArea(int& width, int& height);
    // The desktop's refresh rate in Hz; 0 when the display names none or there is no video.
    static int refreshRate();
};
