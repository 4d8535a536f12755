/*
 * Builds the COM object from which the web view runtime reads its start-up options, since the
 * runtime takes them through interfaces and not as a plain struct. make_environment_options moves
 * the host's settings into a new object and returns it holding that object's one count. The
 * runtime then asks QueryInterface for the option interfaces it knows and calls their getters,
 * which hand out copies of the stored fields through the two copy_out helpers. The setters change
 * the same fields, so a later getter returns what was last put. The object deletes itself when its
 * last count is released.
 */
#include "window/win32/environment_options.h"

#include <combaseapi.h>

#include <cwchar>

#include "window/win32/com_ptr.h"

namespace corvanel::window::win32 {
namespace {

// The runtime frees what a getter returns with CoTaskMemFree.
HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
  // Gives the caller a string of its own, so it stays valid after the field changes or this object
  // goes. An empty value still yields an allocated string holding just the terminator, not null.
  if (out == nullptr) return E_POINTER;
  // One more than the length, for the terminator: "en" takes 3 characters, which is 6 bytes with
  // Windows' two-byte wchar_t.
  const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(*out, value.c_str(), value.size() + 1);
  return S_OK;
}

// For plain values, where nothing is allocated. T is deduced from both arguments, so the field and
// the out parameter must have exactly the same type: a bool field would not compile against a
// BOOL*. Strings go to the overload above, because std::wstring and LPWSTR cannot both be T.
template <typename T>
HRESULT copy_out(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// COM objects end through Release(), never through a pointer to an
// interface, so the interfaces need no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions2,
                                 public ICoreWebView2EnvironmentOptions3,
                                 public ICoreWebView2EnvironmentOptions4,
                                 public ICoreWebView2EnvironmentOptions5,
                                 public ICoreWebView2EnvironmentOptions6,
                                 public ICoreWebView2EnvironmentOptions7,
                                 public ICoreWebView2EnvironmentOptions8 {
 public:
  // Takes the settings by value so that the strings can be moved. Fields not named here keep the
  // initial values given at their declarations.
  explicit EnvironmentOptions(EnvironmentSettings settings)
      : arguments_(std::move(settings.browser_arguments)),
        language_(std::move(settings.language)),
        extensions_(settings.browser_extensions ? TRUE : FALSE),
        scroll_bar_style_(settings.fluent_overlay_scroll_bars ? COREWEBVIEW2_SCROLLBAR_STYLE_FLUENT_OVERLAY
                                                              : COREWEBVIEW2_SCROLLBAR_STYLE_DEFAULT) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // The result is cleared before the lookup, so an unknown interface leaves the caller with null
    // and not a stale pointer.
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Each base interface has its own vtable pointer inside the object, so each branch must cast
    // to the exact interface asked for. IUnknown is reached through the first base every time: COM
    // compares IUnknown pointers to tell whether two interfaces belong to one object, so this
    // answer must not vary.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions2)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions2*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions3)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions3*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions5)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions5*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions6)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions6*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions7)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions7*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions8)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions8*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The pointer handed out carries a count of its own, which the caller gives back with Release.
    AddRef();
    return S_OK;
  }
  // The count is interlocked, so references may be taken and dropped on different threads. The
  // option fields have no such protection.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because references_ no longer exists once the object has
    // deleted itself.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // Options
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return assign(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return assign(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return assign(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return copy_out(single_sign_on_, allow);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }
  // Options2
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
    return copy_out(exclusive_access_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override {
    exclusive_access_ = value;
    return S_OK;
  }
  // Options3
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override {
    return copy_out(custom_crash_reporting_, value);
  }
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) override {
    custom_crash_reporting_ = value;
    return S_OK;
  }
  // Options4: the host registers no custom schemes with the runtime; it
  // serves them through resource filters on *.localhost hosts.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** registrations) override {
    // Both outputs are set even though there is nothing to list: a count of zero with a null
    // array, so the caller has nothing to free.
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32,
                                                         ICoreWebView2CustomSchemeRegistration**) override {
    // Refused instead of silently ignored, since the getter above would go on reporting none.
    return E_NOTIMPL;
  }
  // Options5
  HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* value) override {
    return copy_out(tracking_prevention_, value);
  }
  HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) override {
    tracking_prevention_ = value;
    return S_OK;
  }
  // Options6
  HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
    return copy_out(extensions_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
    extensions_ = value;
    return S_OK;
  }
  // Options7
  HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND* value) override {
    return copy_out(channel_search_kind_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND value) override {
    channel_search_kind_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS* value) override {
    return copy_out(release_channels_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS value) override {
    release_channels_ = value;
    return S_OK;
  }
  // Options8
  HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(COREWEBVIEW2_SCROLLBAR_STYLE* value) override {
    return copy_out(scroll_bar_style_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(COREWEBVIEW2_SCROLLBAR_STYLE value) override {
    scroll_bar_style_ = value;
    return S_OK;
  }

 private:
  // Private, so the object can live only on the heap and end only through Release.
  ~EnvironmentOptions() = default;

  // Copies the text, so the caller keeps its own buffer. Null is stored as an empty string,
  // because building a std::wstring from a null pointer is undefined; the getter then returns an
  // empty string, not null.
  static HRESULT assign(std::wstring& field, LPCWSTR value) {
    field = value == nullptr ? std::wstring() : std::wstring(value);
    return S_OK;
  }

  // Starts at one for the creator, which must take this count over without adding another.
  LONG references_ = 1;
  std::wstring arguments_;
  std::wstring language_;
  // Not part of EnvironmentSettings: it starts from the constant and changes only through its
  // setter.
  std::wstring target_version_ = target_compatible_browser_version;
  BOOL extensions_ = FALSE;
  COREWEBVIEW2_SCROLLBAR_STYLE scroll_bar_style_ = COREWEBVIEW2_SCROLLBAR_STYLE_DEFAULT;
  // The runtime's own defaults.
  BOOL single_sign_on_ = FALSE;
  BOOL exclusive_access_ = FALSE;
  BOOL custom_crash_reporting_ = FALSE;
  // On unless a caller turns it off, unlike the other switches here, so it must not be left to
  // zero-initialisation.
  BOOL tracking_prevention_ = TRUE;
  // Together with the release channels below: all four channels are allowed, and the search
  // prefers the most stable one found.
  COREWEBVIEW2_CHANNEL_SEARCH_KIND channel_search_kind_ = COREWEBVIEW2_CHANNEL_SEARCH_KIND_MOST_STABLE;
  COREWEBVIEW2_RELEASE_CHANNELS release_channels_ = static_cast<COREWEBVIEW2_RELEASE_CHANNELS>(
      COREWEBVIEW2_RELEASE_CHANNELS_STABLE | COREWEBVIEW2_RELEASE_CHANNELS_BETA | COREWEBVIEW2_RELEASE_CHANNELS_DEV |
      COREWEBVIEW2_RELEASE_CHANNELS_CANARY);
};
#pragma GCC diagnostic pop

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentSettings settings) {
  // adopt takes the count the object was made with, leaving it at 1. A ComPtr built from the raw
  // pointer would raise it to 2, and the object would never be deleted.
  return adopt<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions(std::move(settings)));
}

}  // namespace corvanel::window::win32
