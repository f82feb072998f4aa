// Posts WM_CLOSE to every hidden top-level window of the process that shows a window whose title
// starts with PREFIX, and prints how many it reached. taskkill posts WM_CLOSE to all top-level
// windows of a process in the order Windows lists them; this puts the hidden ones first, the order
// that once lost the application's request to quit.
// usage: close_hidden_windows PREFIX
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{
struct Search
{
    const char* prefix;
    DWORD process = 0;
    int posted = 0;
};

BOOL CALLBACK findProcess (HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<Search*> (parameter);
    char title[256] {};
    GetWindowTextA (window, title, sizeof (title));

    if (IsWindowVisible (window) && std::strncmp (title, search.prefix, std::strlen (search.prefix)) == 0)
    {
        GetWindowThreadProcessId (window, &search.process);
        return FALSE;
    }

    return TRUE;
}

BOOL CALLBACK closeHidden (HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<Search*> (parameter);
    DWORD process = 0;
    GetWindowThreadProcessId (window, &process);

    if (process == search.process && ! IsWindowVisible (window) && PostMessageA (window, WM_CLOSE, 0, 0))
        ++search.posted;

    return TRUE;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: close_hidden_windows PREFIX\n");
        return 2;
    }

    Search search { argv[1] };
    EnumWindows (findProcess, reinterpret_cast<LPARAM> (&search));

    if (search.process == 0)
    {
        std::fprintf (stderr, "no shown window titled %s...\n", argv[1]);
        return 1;
    }

    EnumWindows (closeHidden, reinterpret_cast<LPARAM> (&search));
    std::printf ("WM_CLOSE posted to %d hidden windows\n", search.posted);
    return search.posted > 0 ? 0 : 1;
}
