/*
 * Walks a table of control ids and UTF-8 names and attaches each name to its window through a COM
 * service that lives only for the call.
 */
#include "accessible_names.h"

#include "wide_text.h"

#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>

bool nameControls(HWND dialog, const ControlName* names, int count) {
    // The dialogs' thread takes COM once; a later call finds it taken (S_FALSE) and
    // gives back only its own count.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccPropServices* services = nullptr;
    HRESULT result = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                      reinterpret_cast<void**>(&services));
    bool named = SUCCEEDED(result);
    for (int i = 0; named && i < count; ++i) {
        HWND control = GetDlgItem(dialog, names[i].control);
        // An id the dialog lacks is skipped and does not count as a failure; a refused name ends
        // the loop, leaving earlier names set.
        if (control == nullptr) continue;
        WideText name(names[i].utf8Name);
        named = SUCCEEDED(services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                   PROPID_ACC_NAME, const_cast<wchar_t*>(name.c_str())));
    }
    if (services != nullptr) services->Release();
    // Only a successful start is balanced, and only after the service is released.
    if (SUCCEEDED(started)) CoUninitialize();
    return named;
}
