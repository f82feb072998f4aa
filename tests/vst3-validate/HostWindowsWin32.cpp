#include "HostWindows.h"
#include "Report.h"

#include <pluginterfaces/gui/iplugview.h>

#include <windows.h>

namespace
{
constexpr const wchar_t* windowClassName = L"vst3-validate host window";

// A plain pop-up window: the view's child window must not be painted over by its parent. (Wine
// waits up to two seconds for a window manager to withdraw a captioned window that is destroyed;
// a pop-up window is the host's own and goes at once.)
constexpr DWORD windowStyle = WS_POPUP | WS_CLIPCHILDREN;

HWND toWindow (HostWindows::Handle handle) { return static_cast<HWND> (handle); }

// The paint counter's state: a message hook is a plain function.
HHOOK paintHook = nullptr;
HWND paintedWindow = nullptr;
int paintCount = 0;

LRESULT CALLBACK countPaint (int code, WPARAM removal, LPARAM message)
{
    const auto* m = reinterpret_cast<const MSG*> (message);

    if (code == HC_ACTION && removal == PM_REMOVE && m->message == WM_PAINT && IsChild (paintedWindow, m->hwnd))
        ++paintCount;

    return CallNextHookEx (paintHook, code, removal, message);
}

/** The outer size of a window whose inner area has the given size. */
RECT outerSize (int width, int height)
{
    RECT r { 0, 0, width, height };
    AdjustWindowRectEx (&r, windowStyle, FALSE, 0);
    return r;
}
} // namespace

bool HostWindows::open (const Options&)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
    windowClass.lpszClassName = windowClassName;

    report::setStep ("register the host window class");
    return report::expect (RegisterClassExW (&windowClass) != 0,
                           "RegisterClassExW failed: error " + std::to_string (GetLastError()));
}

void HostWindows::close() { UnregisterClassW (windowClassName, GetModuleHandleW (nullptr)); }

const char* HostWindows::platformType() { return Steinberg::kPlatformTypeHWND; }

HostWindows::Handle HostWindows::create (int width, int height)
{
    const auto outer = outerSize (width, height);
    return CreateWindowExW (0, windowClassName, L"vst3-validate", windowStyle, 0, 0, outer.right - outer.left,
                            outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
}

void HostWindows::show (Handle window)
{
    ShowWindow (toWindow (window), SW_SHOWNOACTIVATE);
    UpdateWindow (toWindow (window));
}

void HostWindows::resize (Handle window, int width, int height)
{
    const auto outer = outerSize (width, height);
    SetWindowPos (toWindow (window), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                  SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int HostWindows::numChildWindows (Handle window)
{
    int count = 0;

    for (auto* child = GetWindow (toWindow (window), GW_CHILD); child != nullptr;
         child = GetWindow (child, GW_HWNDNEXT))
        ++count;

    return count;
}

void HostWindows::destroy (Handle window) { DestroyWindow (toWindow (window)); }

int HostWindows::numVisibleThreadWindows()
{
    int count = 0;
    EnumThreadWindows (
        GetCurrentThreadId(),
        [] (HWND window, LPARAM counter) -> BOOL
        {
            if (IsWindowVisible (window) != 0)
                ++*reinterpret_cast<int*> (counter);

            return TRUE;
        },
        reinterpret_cast<LPARAM> (&count));
    return count;
}

void HostWindows::countPaints (Handle window)
{
    stopCountingPaints();
    paintedWindow = toWindow (window);
    paintCount = 0;
    paintHook = SetWindowsHookExW (WH_GETMESSAGE, countPaint, nullptr, GetCurrentThreadId());
}

int HostWindows::numPaints() { return paintCount; }

void HostWindows::stopCountingPaints()
{
    if (paintHook != nullptr)
        UnhookWindowsHookEx (paintHook);

    paintHook = nullptr;
    paintedWindow = nullptr;
}
