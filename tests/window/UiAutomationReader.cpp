#include "UiAutomationReader.h"

#if defined(_WIN32)
// windows.h first: the others build on it.
#include <windows.h>

#include <oleauto.h>
#include <uiautomationclient.h>

namespace uiareader
{
namespace
{
// The client half of UIAutomationCore's flat interface, as Microsoft documents it. The
// MinGW-w64 headers declare only the provider half (and in a form C++ does not read), so the
// client functions are looked up in the system's DLL.
using HUIANODE = void*; // an element of the tree, held by UIAutomationCore
using NodeFromHandle = HRESULT (WINAPI*) (HWND, HUIANODE*);
using GetPropertyValue = HRESULT (WINAPI*) (HUIANODE, PROPERTYID, VARIANT*);
using NodeRelease = BOOL (WINAPI*) (HUIANODE);

std::string narrow (BSTR text)
{
    const auto length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result ((size_t)(length > 0 ? length - 1 : 0), '\0');
    if (length > 1)
        WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    return result;
}

std::string failure (const char* what, HRESULT hr)
{
    char text[96];
    wsprintfA (text, "%s failed (0x%08lx)", what, (unsigned long)hr);
    return text;
}

template <typename Function>
Function find (HMODULE library, const char* name, std::string& problem)
{
    auto* function = reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (library, name)));
    if (function == nullptr)
        problem += std::string (problem.empty() ? "" : ", ") + name + " is missing";
    return function;
}
} // namespace

Element readRoot (void* hwnd, std::string& problem)
{
    Element root;
    const auto com = CoInitializeEx (nullptr, COINIT_MULTITHREADED);

    if (auto* library = LoadLibraryW (L"uiautomationcore.dll"); library == nullptr)
        problem = "uiautomationcore.dll does not load";
    else
    {
        const auto nodeFromHandle = find<NodeFromHandle> (library, "UiaNodeFromHandle", problem);
        const auto getPropertyValue = find<GetPropertyValue> (library, "UiaGetPropertyValue", problem);
        const auto nodeRelease = find<NodeRelease> (library, "UiaNodeRelease", problem);

        HUIANODE node = nullptr;
        if (problem.empty())
            if (const auto hr = nodeFromHandle (static_cast<HWND> (hwnd), &node);
                FAILED (hr) || node == nullptr)
                problem = failure ("UiaNodeFromHandle", hr);

        if (node != nullptr)
        {
            VARIANT value;
            VariantInit (&value);
            if (SUCCEEDED (getPropertyValue (node, UIA_NamePropertyId, &value)) && value.vt == VT_BSTR)
                root.name = narrow (value.bstrVal);
            VariantClear (&value);
            if (SUCCEEDED (getPropertyValue (node, UIA_ControlTypePropertyId, &value)) && value.vt == VT_I4)
                root.controlType = value.lVal;
            VariantClear (&value);
            nodeRelease (node);
        }
    }

    if (SUCCEEDED (com))
        CoUninitialize();
    return root;
}
} // namespace uiareader
#endif
