#pragma once

// The processor time the whole process has used so far: all its threads, ended ones included. Start-up is
// measured by it (scripts/measure-startup.sh reads the lines that report writes).

struct O_ProcessTimes
{
    double user = 0.0;   // seconds
    double system = 0.0; // seconds

    static O_ProcessTimes now();
    // With verbose output on, one line naming the point reached and the time so far:
    // "CPU: <what> at <total> ms (<user> user, <system> system)".
    static void report(const char* what);
};
