// The recording runtime. Its objects are the SDK's C-style interfaces: one
// table of methods per object kind, every entry first set to a stand-in that
// records the unexpected call and fails, then the methods the host uses set
// to real ones. The objects live as long as the process: a test library
// need not free them.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"
#include "recording_runtime.h"

namespace {

// --- records ---------------------------------------------------------------

std::vector<std::string> calls;
// A script's index here is its number in the record lines: the first one added is "#0", the next
// "#1". A reset empties the list, so the numbering starts again from 0.
std::vector<std::wstring> document_scripts;
// Kept in step with executed_documents: ExecuteScript pushes to both and a reset clears both, so
// the same index in each speaks of the same script.
std::vector<std::wstring> executed_scripts;
// The document each script ran in, counted from 0 for the first one.
std::vector<int> executed_documents;
// Which flavour query_interface plays: true answers for the newer interface versions too, false
// for the base ones alone. It is looked up at each query, so a change takes effect at once, even
// for objects the host already holds.
bool newest = true;
// Read when the completion runs, not when the environment is asked for, so a value set between the
// two still counts. A reset leaves it as it is.
HRESULT environment_result = S_OK;
// Stays -1 until an environment is first asked for, which tells "not asked yet" from "asked with
// no window showing".
int windows_when_environment_asked = -1;

// Counts the visible top-level windows of the calling thread. The callback gets the counter's
// address through its LPARAM and returns TRUE to keep the enumeration going; returning FALSE would
// stop it at the first window.
int visible_thread_windows() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM counted) {
        if (IsWindowVisible(hwnd)) ++*reinterpret_cast<int*>(counted);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// Passing -1 as the length makes the sizes include the terminating null, hence the size - 1. For
// L"ab" the first call gives 3, the string gets 2 characters, and the second call's null lands on
// the string's own terminator. Empty text gives 1 and a failed conversion 0; both skip the second
// call and return an empty string.
std::string narrow(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// Adds the line to the list the test reads and, if the environment names a log, to that file. The
// file is opened and closed for each line, so what was recorded is written out even if the process
// ends abruptly afterwards; binary mode keeps the line end a single \n. A log that cannot be
// opened is passed over. Lines wholly in parentheses are the runtime's own remarks on what
// happened.
void record(std::string line) {
  if (const char* log = std::getenv("CORVANEL_RECORDING_RUNTIME_LOG")) {
    if (FILE* file = std::fopen(log, "ab")) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
  }
  calls.push_back(std::move(line));
}

// Methods a test made fail, by the name their record line starts with.
std::map<std::string, HRESULT> failures;

// S_OK means that no failure was asked for. The name must match the one the method passes exactly,
// and a method that does not ask here cannot be made to fail this way.
HRESULT injected(const std::string& name) {
  const auto found = failures.find(name);
  return found == failures.end() ? S_OK : found->second;
}

// Strings a COM method hands out are freed by the receiver with CoTaskMemFree, so they must come
// from CoTaskMemAlloc. The size counts the terminating null: L"GET" takes 4 characters, 8 bytes.
LPWSTR task_copy(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// --- completions through the thread's messages ------------------------------

constexpr UINT completion_message = WM_APP + 77;

// Declared ahead of its definition because finish_creation needs its address to take the watch
// off, while the procedure itself calls finish_creation.
LRESULT CALLBACK parent_watch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);

// The message's lparam is a function on the heap that later() allocated. Ownership travels with
// the message, so this procedure runs the function and then deletes it; posting the same pointer
// twice would run a deleted function.
LRESULT CALLBACK completion_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == completion_message) {
    auto* task = reinterpret_cast<std::function<void()>*>(lparam);
    (*task)();
    delete task;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Made at the first call and kept from then on. A window belongs to the thread that created it, so
// the completions run on that thread, and only while it dispatches messages. As a message-only
// window created without WS_VISIBLE it does not add to visible_thread_windows.
HWND completion_window() {
  static HWND window = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = completion_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"RecordingRuntimeCompletions";
    RegisterClassExW(&type);
    return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  }();
  return window;
}

// Returns before the task has run, as the real runtime's asynchronous calls do: a caller sees its
// own call return first and the completion in a later turn of the message loop. Messages posted
// from one thread to one window arrive in order, so the tasks run in the order they were queued.
void later(std::function<void()> task) {
  PostMessageW(completion_window(), completion_message, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

// --- method tables ----------------------------------------------------------

HRESULT STDMETHODCALLTYPE unexpected_call() {
  // One function fills slots of many signatures, so it cannot tell which method was called and
  // touches no argument: out parameters keep whatever the caller had in them. The line's
  // neighbours in the record are the clue to where the call came from.
  record("unexpected call");
  return E_NOTIMPL;
}
// Fixed answers, since the objects are not freed and nothing needs a true count. Release says 1,
// so no caller is told that it let go of the last reference. Deferral puts counting versions of
// both in their place.
ULONG STDMETHODCALLTYPE add_ref(void*) { return 2; }
ULONG STDMETHODCALLTYPE release(void*) { return 1; }

// A table whose every entry is the stand-in.
template <typename Table>
Table* new_table() {
  auto* table = new Table;
  auto** slots = reinterpret_cast<void**>(table);
  for (std::size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(&unexpected_call);
  table->AddRef = reinterpret_cast<decltype(table->AddRef)>(&add_ref);
  table->Release = reinterpret_cast<decltype(table->Release)>(&release);
  return table;
}

// An object of one kind: the table first, as COM lays it out, then its state.
// Which interface versions it answers for depends on the flavour.
struct Object {
  // Must stay the first member, and the struct must stay free of virtual functions: a COM caller
  // takes the first word at the interface pointer as the table. Types derived from Object keep it
  // in front, so their address serves as the interface pointer as well.
  void* table = nullptr;
  std::vector<const IID*> base;    // always answered
  std::vector<const IID*> newer;   // answered by the newest flavour only
};

// Hands back the same pointer for each version it knows. One table can serve them all because a
// newer version of an interface begins with the methods of the older ones and adds its own after
// them. An unknown version gives E_NOINTERFACE and a null pointer, which is how a host finds out
// that the runtime is an older one.
HRESULT STDMETHODCALLTYPE query_interface(void* self, REFIID iid, void** out) {
  auto* object = static_cast<Object*>(self);
  *out = nullptr;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* id : object->base) known = known || IsEqualIID(iid, *id);
  if (newest) {
    for (const IID* id : object->newer) known = known || IsEqualIID(iid, *id);
  }
  if (!known) return E_NOINTERFACE;
  *out = self;
  return S_OK;
}

template <typename Table>
Table* object_table() {
  Table* table = new_table<Table>();
  table->QueryInterface = reinterpret_cast<decltype(table->QueryInterface)>(&query_interface);
  return table;
}

// Right only because the pointers handed out are the objects' own addresses. Self must be the type
// the object was made as; nothing checks it at run time.
template <typename Self>
Self* self_of(void* pointer) {
  return static_cast<Self*>(pointer);
}

// --- event handlers the host registered -------------------------------------

ICoreWebView2WindowCloseRequestedEventHandler* close_handler = nullptr;
// These slots outlast a reset: what the host registered goes on receiving events in the tests that
// follow, until a new web view registers its own. A null slot means that the event has no
// listener, and the functions that raise events test for it.
ICoreWebView2ContentLoadingEventHandler* loading_handler = nullptr;
ICoreWebView2NavigationCompletedEventHandler* completed_handler = nullptr;
ICoreWebView2NavigationStartingEventHandler* starting_handler = nullptr;
ICoreWebView2WebMessageReceivedEventHandler* message_handler = nullptr;
ICoreWebView2WebResourceRequestedEventHandler* request_handler = nullptr;
ICoreWebView2ProcessFailedEventHandler* failed_handler = nullptr;

// Each event has one slot, so a later registration takes the place of an earlier one and just the
// newest handler is called. The line is recorded ahead of the null check, so a refused
// registration shows in the record as well.
template <typename Handler>
HRESULT keep_handler(const char* name, Handler*& slot, Handler* handler, EventRegistrationToken* token) {
  record(std::string("WebView::") + name);
  if (handler == nullptr || token == nullptr) return E_POINTER;
  // The slot keeps the pointer after this call has returned, while the host is free to release its
  // own reference at once. Without this reference the slot could point to a destroyed handler.
  handler->lpVtbl->AddRef(handler);
  slot = handler;
  token->value = 1;
  return S_OK;
}

// --- settings and profile ---------------------------------------------------

Object settings;
Object profile;

// The name is both the start of the record line and the key for failures. With
// recording_runtime_fail("Settings::put_IsScriptEnabled", E_FAIL), a call with TRUE still records
// "Settings::put_IsScriptEnabled 1" and then returns E_FAIL. Any nonzero BOOL is recorded as 1.
HRESULT STDMETHODCALLTYPE put_flag(const char* name, BOOL value) {
  record(std::string(name) + " " + std::to_string(value ? 1 : 0));
  return injected(name);
}

// A macro because the table needs plain function pointers: a lambda converts to one only if it
// captures nothing, so the name has to be a literal inside it. ("Settings3", put_X) joins into
// "Settings3::put_X". It expects a variable called table in scope.
#define SETTINGS_FLAG(interface_name, method)                                                    \
  table->method = [](auto*, BOOL value) -> HRESULT {                          \
    return put_flag(interface_name "::" #method, value);                                         \
  }

// One table of the newest settings version serves the older versions too. The prefix in each name
// is the interface the setter came with, and it is part of the text that tests compare and that
// recording_runtime_fail looks up, so changing it changes both.
void make_settings() {
  auto* table = object_table<ICoreWebView2Settings9Vtbl>();
  SETTINGS_FLAG("Settings", put_IsStatusBarEnabled);
  SETTINGS_FLAG("Settings", put_AreDefaultContextMenusEnabled);
  SETTINGS_FLAG("Settings", put_IsZoomControlEnabled);
  SETTINGS_FLAG("Settings", put_AreDevToolsEnabled);
  SETTINGS_FLAG("Settings", put_IsScriptEnabled);
  SETTINGS_FLAG("Settings", put_IsWebMessageEnabled);
  SETTINGS_FLAG("Settings", put_AreDefaultScriptDialogsEnabled);
  SETTINGS_FLAG("Settings", put_IsBuiltInErrorPageEnabled);
  table->put_UserAgent = [](auto*, LPCWSTR agent) -> HRESULT {
    record("Settings2::put_UserAgent " + narrow(agent));
    return S_OK;
  };
  SETTINGS_FLAG("Settings3", put_AreBrowserAcceleratorKeysEnabled);
  SETTINGS_FLAG("Settings5", put_IsPinchZoomEnabled);
  SETTINGS_FLAG("Settings6", put_IsSwipeNavigationEnabled);
  SETTINGS_FLAG("Settings9", put_IsNonClientRegionSupportEnabled);
  settings.table = table;
  // The split decides what the base flavour lacks: there a query for anything in newer fails, and
  // the host has to do without those settings. An interface moved from one list to the other
  // changes what the base flavour tests.
  settings.base = {&IID_ICoreWebView2Settings};
  settings.newer = {&IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                    &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6, &IID_ICoreWebView2Settings7,
                    &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9};

  auto* profile_table = object_table<ICoreWebView2ProfileVtbl>();
  // Anything that is not dark is recorded as "light", the automatic scheme included.
  profile_table->put_PreferredColorScheme = [](auto*, COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme)
      -> HRESULT {
    record(std::string("Profile::put_PreferredColorScheme ") +
           (scheme == COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK ? "dark" : "light"));
    return injected("Profile::put_PreferredColorScheme");
  };
  profile.table = profile_table;
  profile.base = {&IID_ICoreWebView2Profile};
}

// --- requests and responses --------------------------------------------------

struct Exchange;

// Holds its own copy of the headers and its own position, so several iterators over one request do
// not disturb each other.
struct HeaderIterator : Object {
  std::vector<std::pair<std::wstring, std::wstring>> headers;
  std::size_t position = 0;
};
struct Headers : Object {
  std::vector<std::pair<std::wstring, std::wstring>> headers;
};
struct Request : Object {
  std::wstring method, uri;
  std::vector<unsigned char> body;
  // Makes get_Content fail, which is a different case from an empty body: that one succeeds with a
  // null stream.
  bool content_fails = false;
  Headers headers;
};
// Counted honestly: the host's holding of a request is what a test checks.
struct Deferral : Object {
  // Points back to the exchange that contains this deferral, so that completing or releasing the
  // deferral can act on the request.
  Exchange* exchange = nullptr;
  ULONG references = 0;
};
struct Response : Object {
  int status = 0;
  std::wstring reason, header_lines;
  std::vector<unsigned char> body;
  // Tells a response made with no stream from one made with an empty stream; body is empty in both
  // cases.
  bool has_stream = false;
};
// What became of a request, as the runtime would act on it: held while a
// deferral is out, then completed with the response set, or, with none set,
// sent on to the network as the page made it.
enum class Fate { held = 0, answered = 1, sent_on = 2 };

struct Exchange : Object {  // the event's arguments
  Request request;
  Deferral deferral;
  Response* response = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  // Set once a deferral has been handed out. It keeps the request from being settled when the
  // handler returns, leaving that to Complete.
  bool deferred = false;
  bool completed = false;
  // Counts each call of Complete, though only the first settles the request; a test can thus see a
  // second one.
  int completions = 0;
  bool released_uncompleted = false;
  Fate fate = Fate::held;
};

// The handler has returned without a deferral, or the deferral completed.
void settle(Exchange& exchange) {
  // Looks at the response only now, so a put_Response made at any time before this counts, and of
  // several the last. Without a response the request is sent on, which gets a line of its own in
  // the record so that a request that slipped past the host can be noticed.
  if (exchange.response != nullptr) {
    exchange.fate = Fate::answered;
  } else {
    exchange.fate = Fate::sent_on;
    record("(request sent on to the network: " + narrow(exchange.request.uri.c_str()) + ")");
  }
}
// The index in this list is what a test holds to ask about a request. Nothing is taken out, not
// even by a reset, so an index stays good for the life of the process and new requests count on
// from the old ones.
std::vector<Exchange*> exchanges;

void make_header_iterator(HeaderIterator& iterator) {
  // Built at the first call and shared by all iterators; what differs between them is reached
  // through self. The other makers with a static table work the same way.
  static auto* table = [] {
    auto* t = object_table<ICoreWebView2HttpHeadersCollectionIteratorVtbl>();
    t->GetCurrentHeader = [](auto* self, LPWSTR* name, LPWSTR* value) -> HRESULT {
      auto* it = self_of<HeaderIterator>(self);
      // Past the last header the call fails and leaves both out pointers untouched, so the caller
      // must not read or free them.
      if (it->position >= it->headers.size()) return E_INVALIDARG;
      *name = task_copy(it->headers[it->position].first);
      *value = task_copy(it->headers[it->position].second);
      return S_OK;
    };
    t->get_HasCurrentHeader = [](auto* self, BOOL* has) -> HRESULT {
      auto* it = self_of<HeaderIterator>(self);
      *has = it->position < it->headers.size() ? TRUE : FALSE;
      return S_OK;
    };
    t->MoveNext = [](auto* self, BOOL* has_next) -> HRESULT {
      auto* it = self_of<HeaderIterator>(self);
      // With two headers the position goes from 0 to 1 and has_next is TRUE; the next call takes
      // it to 2 and has_next is FALSE. The position may pass the end, which the comparisons with
      // size allow for.
      ++it->position;
      *has_next = it->position < it->headers.size() ? TRUE : FALSE;
      return S_OK;
    };
    return t;
  }();
  iterator.table = table;
  iterator.base = {&IID_ICoreWebView2HttpHeadersCollectionIterator};
}

void make_request(Request& request) {
  static auto* table = [] {
    auto* t = object_table<ICoreWebView2WebResourceRequestVtbl>();
    t->get_Uri = [](auto* self, LPWSTR* uri) -> HRESULT {
      *uri = task_copy(self_of<Request>(self)->uri);
      return S_OK;
    };
    t->get_Method = [](auto* self, LPWSTR* method) -> HRESULT {
      *method = task_copy(self_of<Request>(self)->method);
      return S_OK;
    };
    // An empty body gives S_OK with a null stream, so the caller has to test the pointer as well
    // as the result. Otherwise SHCreateMemStream copies the bytes into a new stream, whose
    // reference the caller releases.
    t->get_Content = [](auto* self, IStream** content) -> HRESULT {
      auto* request = self_of<Request>(self);
      if (request->content_fails) return E_FAIL;
      *content = request->body.empty()
                     ? nullptr
                     : SHCreateMemStream(request->body.data(), static_cast<UINT>(request->body.size()));
      return S_OK;
    };
    t->get_Headers = [](auto* self, ICoreWebView2HttpRequestHeaders** headers) -> HRESULT {
      *headers = reinterpret_cast<ICoreWebView2HttpRequestHeaders*>(&self_of<Request>(self)->headers);
      return S_OK;
    };
    return t;
  }();
  static auto* headers_table = [] {
    auto* t = object_table<ICoreWebView2HttpRequestHeadersVtbl>();
    t->GetIterator = [](auto* self, ICoreWebView2HttpHeadersCollectionIterator** out) -> HRESULT {
      // Each call gives a new iterator at the first header, with a copy of the list, so a host can
      // go through the headers more than once.
      auto* iterator = new HeaderIterator;
      make_header_iterator(*iterator);
      iterator->headers = self_of<Headers>(self)->headers;
      *out = reinterpret_cast<ICoreWebView2HttpHeadersCollectionIterator*>(iterator);
      return S_OK;
    };
    return t;
  }();
  request.table = table;
  request.base = {&IID_ICoreWebView2WebResourceRequest};
  request.headers.table = headers_table;
  request.headers.base = {&IID_ICoreWebView2HttpRequestHeaders};
}

// Wires an exchange in place: the deferral gets the address of the exchange it sits in. The
// exchange must therefore not be copied or moved afterwards, which is why it is allocated on the
// heap and passed on by pointer.
void make_exchange(Exchange& exchange) {
  static auto* table = [] {
    auto* t = object_table<ICoreWebView2WebResourceRequestedEventArgs2Vtbl>();
    t->get_Request = [](auto* self, ICoreWebView2WebResourceRequest** request) -> HRESULT {
      // A failure asked for here leaves no line in the record and gives a null request, so the
      // host has to manage without knowing what was asked for.
      if (HRESULT failed = injected("WebResourceRequestedEventArgs::get_Request"); FAILED(failed)) {
        *request = nullptr;
        return failed;
      }
      *request = reinterpret_cast<ICoreWebView2WebResourceRequest*>(&self_of<Exchange>(self)->request);
      return S_OK;
    };
    t->get_RequestedSourceKind = [](auto* self, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) -> HRESULT {
      *kind = self_of<Exchange>(self)->source;
      return S_OK;
    };
    t->put_Response = [](auto* self, ICoreWebView2WebResourceResponse* response) -> HRESULT {
      auto* exchange = self_of<Exchange>(self);
      // Only notes the response; nothing is sent until settle looks at it. A null response brings
      // the request back to having none, and it would then be sent on.
      exchange->response = reinterpret_cast<Response*>(response);
      record("WebResourceRequestedEventArgs::put_Response");
      return S_OK;
    };
    t->GetDeferral = [](auto* self, ICoreWebView2Deferral** deferral) -> HRESULT {
      auto* exchange = self_of<Exchange>(self);
      record("WebResourceRequestedEventArgs::GetDeferral");
      // When this fails, deferred stays false, so the request is settled as soon as the handler
      // returns. A host that meant to answer later has by then lost the chance, unless it sets a
      // response before returning.
      if (HRESULT failed = injected("WebResourceRequestedEventArgs::GetDeferral"); FAILED(failed)) {
        *deferral = nullptr;
        return failed;
      }
      exchange->deferred = true;
      ++exchange->deferral.references;
      *deferral = reinterpret_cast<ICoreWebView2Deferral*>(&exchange->deferral);
      return S_OK;
    };
    return t;
  }();
  static auto* deferral_table = [] {
    auto* t = object_table<ICoreWebView2DeferralVtbl>();
    t->Complete = [](auto* self) -> HRESULT {
      Exchange& exchange = *self_of<Deferral>(self)->exchange;
      // The SDK: "Complete should only be run once for each deferral taken."
      if (++exchange.completions > 1) {
        record("(deferral completed again)");
        return S_OK;
      }
      // Set before the host gets round to releasing the deferral: Release reads it to tell a
      // finished request from an abandoned one.
      exchange.completed = true;
      record("Deferral::Complete");
      settle(exchange);
      return S_OK;
    };
    t->AddRef = [](auto* self) -> ULONG { return ++self_of<Deferral>(self)->references; };
    t->Release = [](auto* self) -> ULONG {
      auto* deferral = self_of<Deferral>(self);
      // The count is unsigned, so taking one from 0 would wrap to a huge number and hide the
      // surplus release. It is recorded instead, and the count stays 0.
      if (deferral->references == 0) {
        record("(deferral released once too often)");
        return 0;
      }
      // The last reference has gone and nobody can call Complete any more, so the request stays
      // held for good. A Complete followed by Release does not come here, and neither does a
      // release while another reference remains.
      if (--deferral->references == 0 && !deferral->exchange->completed) {
        deferral->exchange->released_uncompleted = true;
        record("(deferral released uncompleted)");
      }
      return deferral->references;
    };
    return t;
  }();
  exchange.table = table;
  exchange.base = {&IID_ICoreWebView2WebResourceRequestedEventArgs};
  // The source kind is read through this newer version; with the base flavour the host cannot get
  // it and has to treat requests alike.
  exchange.newer = {&IID_ICoreWebView2WebResourceRequestedEventArgs2};
  make_request(exchange.request);
  exchange.deferral.table = deferral_table;
  exchange.deferral.base = {&IID_ICoreWebView2Deferral};
  exchange.deferral.exchange = &exchange;
}

// A new response for each call, not freed, so the text and body pointers that
// recording_runtime_response gives out stay good.
Response* make_response() {
  static auto* table = object_table<ICoreWebView2WebResourceResponseVtbl>();
  auto* response = new Response;
  response->table = table;
  response->base = {&IID_ICoreWebView2WebResourceResponse};
  return response;
}

// --- the web view -----------------------------------------------------------

Object webview;
// What get_Source reports. It changes when a navigation finishes, not when it starts, so in
// between the host still sees the old address.
std::wstring source = L"about:blank";
// Set by the controller's Close and by the loss of the browser process; a controller created
// successfully clears it. The web view object is the same one before and after.
bool closed = false;

Object simple_args;  // arguments the host does not read
struct NavigationArgs : Object {
  std::wstring uri;
  bool cancelled = false;
  UINT64 id = 0;
};
struct CompletedArgs : Object {
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 id = 0;
};
// Increased before use, so the first navigation has the number 1 and 0 stands for none. A reset
// does not take it back.
UINT64 last_navigation_id = 0;
// The navigation past NavigationStarting and not yet finished, if any, and
// the number of the document shown.
NavigationArgs* pending_navigation = nullptr;
int document_number = 0;
struct MessageArgs : Object {
  std::wstring source;
  // Borrowed from the test's call, not copied; that is enough because the event is raised and
  // handled before the call returns. Null stands for a message that is not a string.
  const wchar_t* text = nullptr;
};
struct FailedArgs : Object {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
};

void make_webview() {
  auto* table = object_table<ICoreWebView2_22Vtbl>();
  table->get_Settings = [](auto*, ICoreWebView2Settings** out) -> HRESULT {
    record("WebView::get_Settings");
    *out = reinterpret_cast<ICoreWebView2Settings*>(&settings);
    return S_OK;
  };
  table->get_Source = [](auto*, LPWSTR* out) -> HRESULT {
    *out = task_copy(source);
    return S_OK;
  };
  // Only records the address. No navigation follows from it: the test plays that part with
  // recording_runtime_load_document or recording_runtime_start_navigation.
  table->Navigate = [](auto*, LPCWSTR url) -> HRESULT {
    record("WebView::Navigate " + narrow(url));
    return S_OK;
  };
  table->Reload = [](auto*) -> HRESULT {
    record("WebView::Reload");
    return S_OK;
  };
  table->AddScriptToExecuteOnDocumentCreated =
      [](auto*, LPCWSTR script,
         ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) -> HRESULT {
    document_scripts.emplace_back(script);
    const std::string number = std::to_string(document_scripts.size() - 1);
    record("WebView::AddScriptToExecuteOnDocumentCreated #" + number);
    // The completion comes after this call has returned, so the handler is held by a reference
    // until it has been invoked. The number is captured by value, so the confirming line names the
    // right script even if more were added meanwhile.
    done->lpVtbl->AddRef(done);
    later([done, number] {
      record("(document script #" + number + " confirmed)");
      done->lpVtbl->Invoke(done, S_OK, L"script-id");
      done->lpVtbl->Release(done);
    });
    return S_OK;
  };
  table->ExecuteScript = [](auto*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) -> HRESULT {
    if (done == nullptr) return E_POINTER;
    // Puts no line in the call record and does not invoke the handler; the script is found through
    // recording_runtime_executed_script. For the document: with number 2 shown and a navigation
    // pending, the script is put down for 3, the number that finish_navigation will give the new
    // document.
    executed_scripts.emplace_back(script);
    // The SDK: once a navigation has passed NavigationStarting, a script
    // runs in the new document.
    executed_documents.push_back(pending_navigation != nullptr ? document_number + 1 : document_number);
    return S_OK;
  };
  table->add_WindowCloseRequested = [](auto*, ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                       EventRegistrationToken* token) -> HRESULT {
    return keep_handler("add_WindowCloseRequested", close_handler, handler, token);
  };
  table->add_ProcessFailed = [](auto*, ICoreWebView2ProcessFailedEventHandler* handler,
                                EventRegistrationToken* token) -> HRESULT {
    return keep_handler("add_ProcessFailed", failed_handler, handler, token);
  };
  table->add_ContentLoading = [](auto*, ICoreWebView2ContentLoadingEventHandler* handler,
                                 EventRegistrationToken* token) -> HRESULT {
    return keep_handler("add_ContentLoading", loading_handler, handler, token);
  };
  table->add_NavigationCompleted = [](auto*, ICoreWebView2NavigationCompletedEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
    return keep_handler("add_NavigationCompleted", completed_handler, handler, token);
  };
  table->add_NavigationStarting = [](auto*, ICoreWebView2NavigationStartingEventHandler* handler,
                                     EventRegistrationToken* token) -> HRESULT {
    return keep_handler("add_NavigationStarting", starting_handler, handler, token);
  };
  table->add_WebMessageReceived = [](auto*, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                     EventRegistrationToken* token) -> HRESULT {
    return keep_handler("add_WebMessageReceived", message_handler, handler, token);
  };
  table->add_WebResourceRequested = [](auto*, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                       EventRegistrationToken* token) -> HRESULT {
    return keep_handler("add_WebResourceRequested", request_handler, handler, token);
  };
  table->AddWebResourceRequestedFilter = [](auto*, LPCWSTR uri,
                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    record("WebView::AddWebResourceRequestedFilter " + narrow(uri) + " " + std::to_string(context));
    return S_OK;
  };
  table->AddWebResourceRequestedFilterWithRequestSourceKinds =
      [](auto*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) -> HRESULT {
    // The kinds are bit flags, so they are written in hexadecimal, where combinations are easier
    // to read. The longest text, "0x" with 8 digits and the null, takes 11 of the 16 characters.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(kinds));
    record("WebView22::AddWebResourceRequestedFilterWithRequestSourceKinds " + narrow(uri) + " " +
           std::to_string(context) + " " + hex);
    return S_OK;
  };
  table->get_Profile = [](auto*, ICoreWebView2Profile** out) -> HRESULT {
    record("WebView13::get_Profile");
    if (HRESULT failed = injected("WebView13::get_Profile"); FAILED(failed)) {
      *out = nullptr;
      return failed;
    }
    *out = reinterpret_cast<ICoreWebView2Profile*>(&profile);
    return S_OK;
  };
  webview.table = table;
  webview.base = {&IID_ICoreWebView2};
  webview.newer = {&IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,  &IID_ICoreWebView2_5,
                   &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,
                   &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13,
                   &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
                   &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20, &IID_ICoreWebView2_21,
                   &IID_ICoreWebView2_22};

  // These arguments answer for IUnknown alone, as both interface lists are empty, and any other
  // method records an unexpected call. A host that begins to read them will show up in the record.
  // The close request passes the same object.
  simple_args.table = new_table<ICoreWebView2ContentLoadingEventArgsVtbl>();
  static_cast<ICoreWebView2ContentLoadingEventArgsVtbl*>(simple_args.table)->QueryInterface =
      reinterpret_cast<decltype(ICoreWebView2ContentLoadingEventArgsVtbl::QueryInterface)>(&query_interface);
}

// --- controller and environment ----------------------------------------------

Object controller;
Object controller_options;
Object environment;

void make_controller() {
  auto* table = object_table<ICoreWebView2Controller4Vtbl>();
  table->get_CoreWebView2 = [](auto*, ICoreWebView2** out) -> HRESULT {
    record("Controller::get_CoreWebView2");
    *out = reinterpret_cast<ICoreWebView2*>(&webview);
    return S_OK;
  };
  table->put_IsVisible = [](auto*, BOOL visible) -> HRESULT {
    return put_flag("Controller::put_IsVisible", visible);
  };
  table->put_Bounds = [](auto*, RECT bounds) -> HRESULT {
    // Records the size and drops the position: edges 10, 20, 810, 620 give "800x600".
    record("Controller::put_Bounds " + std::to_string(bounds.right - bounds.left) + "x" +
           std::to_string(bounds.bottom - bounds.top));
    return injected("Controller::put_Bounds");
  };
  table->MoveFocus = [](auto*, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
    record("Controller::MoveFocus");
    return S_OK;
  };
  table->NotifyParentWindowPositionChanged = [](auto*) -> HRESULT {
    record("Controller::NotifyParentWindowPositionChanged");
    return S_OK;
  };
  table->Close = [](auto*) -> HRESULT {
    record("Controller::Close");
    closed = true;
    return S_OK;
  };
  table->put_DefaultBackgroundColor = [](auto*, COREWEBVIEW2_COLOR color) -> HRESULT {
    // The order in the line is alpha, red, green, blue, so opaque white reads "255 255 255 255"
    // and a fully transparent black "0 0 0 0".
    record("Controller2::put_DefaultBackgroundColor " + std::to_string(color.A) + " " + std::to_string(color.R) +
           " " + std::to_string(color.G) + " " + std::to_string(color.B));
    return injected("Controller2::put_DefaultBackgroundColor");
  };
  table->put_AllowExternalDrop = [](auto*, BOOL allow) -> HRESULT {
    return put_flag("Controller4::put_AllowExternalDrop", allow);
  };
  controller.table = table;
  controller.base = {&IID_ICoreWebView2Controller};
  controller.newer = {&IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4};

  auto* options_table = object_table<ICoreWebView2ControllerOptionsVtbl>();
  options_table->put_IsInPrivateModeEnabled = [](auto*, BOOL enabled) -> HRESULT {
    return put_flag("ControllerOptions::put_IsInPrivateModeEnabled", enabled);
  };
  controller_options.table = options_table;
  controller_options.base = {&IID_ICoreWebView2ControllerOptions};
}

// A controller on its way. The SDK: "The creation will fail with E_ABORT if
// parentWindow is destroyed before the creation is finished. If this is
// caused by a call to DestroyWindow, the creation completed handler will be
// invoked before DestroyWindow returns". The parent is watched through a
// subclass for that; the completion task owns the record.
struct ControllerCreation {
  HWND parent = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done = nullptr;
  // Two parties may end a creation, the parent's destruction and the queued task. Whichever comes
  // first sets this, and the other then leaves the handler alone.
  bool finished = false;
};

void finish_creation(ControllerCreation& creation, HRESULT result) {
  // Set before anything else: the handler invoked below may itself destroy the parent or run
  // messages, and must find the creation already finished, or it would be told twice.
  creation.finished = true;
  if (result == E_ABORT) record("(controller creation aborted: its parent window was destroyed)");
  // Procedure and id must be the pair given to SetWindowSubclass. The id is the creation's
  // address, so two creations under one parent have separate watches. If the parent was gone
  // before a watch could be set, this call just fails.
  RemoveWindowSubclass(creation.parent, parent_watch, reinterpret_cast<UINT_PTR>(&creation));
  if (SUCCEEDED(result)) closed = false;
  creation.done->lpVtbl->Invoke(creation.done, result,
                                SUCCEEDED(result) ? reinterpret_cast<ICoreWebView2Controller*>(&controller) : nullptr);
  creation.done->lpVtbl->Release(creation.done);
}

LRESULT CALLBACK parent_watch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  // WM_DESTROY is sent from within DestroyWindow, so the handler has heard of the abort before
  // that returns. The record itself is not deleted here, because the queued task still points to
  // it.
  if (message == WM_DESTROY) {
    auto* creation = reinterpret_cast<ControllerCreation*>(data);
    if (!creation->finished) finish_creation(*creation, E_ABORT);
  }
  // Passed on whether or not the creation was aborted: the window's own procedure and other
  // subclasses need the message too.
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void complete_controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  // Balanced by the Release in finish_creation, which runs once for each creation.
  done->lpVtbl->AddRef(done);
  auto* creation = new ControllerCreation{parent, done};
  // A parent destroyed already is one destroyed before the creation finished.
  const bool parent_alive =
      IsWindow(parent) && SetWindowSubclass(parent, parent_watch, reinterpret_cast<UINT_PTR>(creation),
                                            reinterpret_cast<DWORD_PTR>(creation));
  // Three courses are possible. If the parent lives on, the task reports S_OK. If it was no window
  // at the time of the call, the task reports E_ABORT. If it was destroyed in between,
  // parent_watch has reported already and the task only deletes the record. Deleting in this one
  // place is right because the task is the last to use it.
  later([creation, parent_alive] {
    if (!creation->finished) finish_creation(*creation, parent_alive ? S_OK : E_ABORT);
    delete creation;
  });
}

void make_environment() {
  auto* table = object_table<ICoreWebView2Environment10Vtbl>();
  table->CreateCoreWebView2Controller = [](auto*, HWND parent,
                                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done)
      -> HRESULT {
    record(std::string("Environment::CreateCoreWebView2Controller ") + (IsWindow(parent) ? "window" : "no window"));
    if (done == nullptr) return E_POINTER;
    complete_controller(parent, done);
    return S_OK;
  };
  table->CreateCoreWebView2ControllerOptions = [](auto*, ICoreWebView2ControllerOptions** out)
      -> HRESULT {
    record("Environment10::CreateCoreWebView2ControllerOptions");
    *out = reinterpret_cast<ICoreWebView2ControllerOptions*>(&controller_options);
    return S_OK;
  };
  table->CreateCoreWebView2ControllerWithOptions =
      [](auto*, HWND parent, ICoreWebView2ControllerOptions*,
         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
    record(std::string("Environment10::CreateCoreWebView2ControllerWithOptions ") +
           (IsWindow(parent) ? "window" : "no window"));
    if (done == nullptr) return E_POINTER;
    complete_controller(parent, done);
    return S_OK;
  };
  table->CreateWebResourceResponse = [](auto*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                        ICoreWebView2WebResourceResponse** out) -> HRESULT {
    // The status is part of the name, so a test can make one kind of response fail: a failure set
    // for "Environment::CreateWebResourceResponse 200" leaves a 500 working, and so lets the
    // host's fallback through.
    const std::string line = "Environment::CreateWebResourceResponse " + std::to_string(status);
    if (HRESULT failed = injected(line); FAILED(failed)) {
      record(line + " (failed)");
      *out = nullptr;
      return failed;
    }
    Response* response = make_response();
    response->status = status;
    response->reason = reason == nullptr ? L"" : reason;
    response->header_lines = headers == nullptr ? L"" : headers;
    response->has_stream = content != nullptr;
    if (content != nullptr) {
      unsigned char chunk[4096];
      ULONG read = 0;
      // Reads until nothing more comes. A stream of 10000 bytes gives 4096, 4096 and 1808, then 0,
      // which ends the loop. The test for 0 is needed because Read may report the end with a
      // success code. The content is thus taken at once, and the host may release the stream after
      // the call.
      while (SUCCEEDED(content->lpVtbl->Read(content, chunk, sizeof chunk, &read)) && read > 0) {
        response->body.insert(response->body.end(), chunk, chunk + read);
      }
    }
    record(line);
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
    return S_OK;
  };
  environment.table = table;
  environment.base = {&IID_ICoreWebView2Environment};
  environment.newer = {&IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                       &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5,
                       &IID_ICoreWebView2Environment6, &IID_ICoreWebView2Environment7,
                       &IID_ICoreWebView2Environment8, &IID_ICoreWebView2Environment9,
                       &IID_ICoreWebView2Environment10};
}

void make_objects() {
  // The tables and interface lists are made for the first environment and reused by later ones.
  // The flavour variable is read at that time too, so changing it afterwards has no effect.
  static bool made = false;
  if (made) return;
  made = true;
  // The value "base" selects the older flavour and any other value the newest. With the variable
  // unset, whatever recording_runtime_set_newest chose is kept; with it set, the variable wins
  // over a choice made before the first environment.
  if (const char* flavour = std::getenv("CORVANEL_RECORDING_RUNTIME_FLAVOUR")) newest = std::string(flavour) != "base";
  make_settings();
  make_webview();
  make_controller();
  make_environment();
}

// Every option the runtime would read, in its order.
void record_options(ICoreWebView2EnvironmentOptions* options) {
  // A getter's string belongs to the caller, so it is freed once it has been converted. A null
  // string is recorded as "(null)", a failed getter as "(failed)".
  auto text = [](HRESULT result, LPWSTR value) {
    std::string out = SUCCEEDED(result) ? narrow(value) : "(failed)";
    CoTaskMemFree(value);
    return out;
  };
  LPWSTR value = nullptr;
  BOOL flag = FALSE;
  HRESULT result = options->lpVtbl->get_AdditionalBrowserArguments(options, &value);
  record("option AdditionalBrowserArguments " + text(result, value));
  result = options->lpVtbl->get_Language(options, &value);
  record("option Language " + text(result, value));
  result = options->lpVtbl->get_TargetCompatibleBrowserVersion(options, &value);
  record("option TargetCompatibleBrowserVersion " + text(result, value));
  options->lpVtbl->get_AllowSingleSignOnUsingOSPrimaryAccount(options, &flag);
  record("option AllowSingleSignOnUsingOSPrimaryAccount " + std::to_string(flag));

  // The host's options object need not offer the numbered interfaces. For one it does not answer,
  // the result is null and no line is recorded, so a missing option line means a missing
  // interface.
  auto query = [&](REFIID iid) {
    void* out = nullptr;
    return SUCCEEDED(options->lpVtbl->QueryInterface(options, iid, &out)) ? out : nullptr;
  };
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions2*>(query(IID_ICoreWebView2EnvironmentOptions2))) {
    o->lpVtbl->get_ExclusiveUserDataFolderAccess(o, &flag);
    record("option ExclusiveUserDataFolderAccess " + std::to_string(flag));
  }
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions3*>(query(IID_ICoreWebView2EnvironmentOptions3))) {
    o->lpVtbl->get_IsCustomCrashReportingEnabled(o, &flag);
    record("option IsCustomCrashReportingEnabled " + std::to_string(flag));
  }
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions4*>(query(IID_ICoreWebView2EnvironmentOptions4))) {
    // Starts away from 0 so that a host which leaves the count unwritten shows as 99, not as
    // having registered no schemes.
    UINT32 count = 99;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    o->lpVtbl->GetCustomSchemeRegistrations(o, &count, &registrations);
    record("option CustomSchemeRegistrations " + std::to_string(count));
  }
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions5*>(query(IID_ICoreWebView2EnvironmentOptions5))) {
    o->lpVtbl->get_EnableTrackingPrevention(o, &flag);
    record("option EnableTrackingPrevention " + std::to_string(flag));
  }
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions6*>(query(IID_ICoreWebView2EnvironmentOptions6))) {
    o->lpVtbl->get_AreBrowserExtensionsEnabled(o, &flag);
    record("option AreBrowserExtensionsEnabled " + std::to_string(flag));
  }
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions7*>(query(IID_ICoreWebView2EnvironmentOptions7))) {
    COREWEBVIEW2_CHANNEL_SEARCH_KIND kind{};
    COREWEBVIEW2_RELEASE_CHANNELS channels{};
    o->lpVtbl->get_ChannelSearchKind(o, &kind);
    o->lpVtbl->get_ReleaseChannels(o, &channels);
    record("option ChannelSearchKind " + std::to_string(kind));
    record("option ReleaseChannels " + std::to_string(channels));
  }
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions8*>(query(IID_ICoreWebView2EnvironmentOptions8))) {
    COREWEBVIEW2_SCROLLBAR_STYLE style{};
    o->lpVtbl->get_ScrollBarStyle(o, &style);
    record("option ScrollBarStyle " + std::to_string(style));
  }
}

}  // namespace

// --- the loader's entry point ------------------------------------------------

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  // Comes before anything is handed out, since until then the objects have no tables. A host
  // cannot reach the web view or the controller without passing through here first.
  make_objects();
  record("CreateCoreWebView2EnvironmentWithOptions " + narrow(browser_folder) + " " + narrow(user_data_folder));
  // Taken during the call, on the caller's thread, so it tells whether the host had a window
  // showing before it began to wait for the engine.
  windows_when_environment_asked = visible_thread_windows();
  if (options != nullptr) record_options(options);
  if (done == nullptr) return E_POINTER;
  done->lpVtbl->AddRef(done);
  later([done] {
    const HRESULT result = environment_result;
    done->lpVtbl->Invoke(done, result,
                         SUCCEEDED(result) ? reinterpret_cast<ICoreWebView2Environment*>(&environment) : nullptr);
    done->lpVtbl->Release(done);
  });
  // The call succeeds even when the environment will not: that failure reaches the host through
  // the handler, as environment_result, once messages run.
  return S_OK;
}

// --- the test's side ---------------------------------------------------------

RECORDING_RUNTIME_API void recording_runtime_set_newest(int value) { newest = value != 0; }
RECORDING_RUNTIME_API void recording_runtime_set_environment_result(HRESULT result) { environment_result = result; }
// Any success code takes the failure away again; otherwise it holds for each call of that method
// until it is taken away or a reset clears them all.
RECORDING_RUNTIME_API void recording_runtime_fail(const char* method, HRESULT result) {
  if (SUCCEEDED(result)) {
    failures.erase(method);
  } else {
    failures[method] = result;
  }
}
RECORDING_RUNTIME_API int recording_runtime_windows_when_environment_asked() {
  return windows_when_environment_asked;
}
// Clears the records, the failures, the pending navigation and the address, and nothing else. The
// handlers, the flavour, the environment result, the closed state, the list of requests and the
// document and navigation numbers carry over, so a test should compare document numbers with one
// it read itself. Completions still queued will run and record their lines afterwards.
RECORDING_RUNTIME_API void recording_runtime_reset() {
  calls.clear();
  document_scripts.clear();
  executed_scripts.clear();
  executed_documents.clear();
  failures.clear();
  pending_navigation = nullptr;
  source = L"about:blank";
}

RECORDING_RUNTIME_API int recording_runtime_call_count() { return static_cast<int>(calls.size()); }
// The pointer leads into the list and holds only until the list changes; a new record line can
// move the strings, so the caller should copy the text first. An index out of range throws.
RECORDING_RUNTIME_API const char* recording_runtime_call(int index) { return calls.at(index).c_str(); }
RECORDING_RUNTIME_API int recording_runtime_document_script_count() { return static_cast<int>(document_scripts.size()); }
RECORDING_RUNTIME_API const wchar_t* recording_runtime_document_script(int index) {
  return document_scripts.at(index).c_str();
}
RECORDING_RUNTIME_API int recording_runtime_executed_script_count() { return static_cast<int>(executed_scripts.size()); }
RECORDING_RUNTIME_API const wchar_t* recording_runtime_executed_script(int index) {
  return executed_scripts.at(index).c_str();
}
RECORDING_RUNTIME_API int recording_runtime_executed_script_document(int index) { return executed_documents.at(index); }

// Having a NavigationStarting handler is the sign that the host has set up a web view. That
// handler stays registered after a close, so closed is needed beside it.
RECORDING_RUNTIME_API int recording_runtime_has_webview() { return starting_handler != nullptr && !closed; }

namespace {

// A navigation to url that the host may cancel: NavigationStarting. 0 when
// cancelled; otherwise it waits for finish_navigation.
int start_navigation(const wchar_t* url) {
  auto* args = new NavigationArgs;
  static auto* table = [] {
    auto* t = object_table<ICoreWebView2NavigationStartingEventArgsVtbl>();
    t->get_Uri = [](auto* self, LPWSTR* uri) -> HRESULT {
      *uri = task_copy(self_of<NavigationArgs>(self)->uri);
      return S_OK;
    };
    t->put_Cancel = [](auto* self, BOOL cancel) -> HRESULT {
      self_of<NavigationArgs>(self)->cancelled = cancel != FALSE;
      return S_OK;
    };
    t->get_NavigationId = [](auto* self, UINT64* id) -> HRESULT {
      *id = self_of<NavigationArgs>(self)->id;
      return S_OK;
    };
    return t;
  }();
  args->table = table;
  args->base = {&IID_ICoreWebView2NavigationStartingEventArgs};
  args->uri = url;
  // Given before the handler runs, so the host can note the number and recognise the same
  // navigation in NavigationCompleted.
  args->id = ++last_navigation_id;
  if (starting_handler != nullptr) {
    starting_handler->lpVtbl->Invoke(starting_handler, reinterpret_cast<ICoreWebView2*>(&webview),
                                     reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
  }
  // The handler has run by now, so its decision is known. Leaving here keeps the address, the
  // document number and any earlier pending navigation as they were. With no handler registered
  // nothing cancels and the navigation goes ahead.
  if (args->cancelled) return 0;
  // From here until the finish, scripts are put down for the coming document. A second start
  // before the finish takes this place, and the first navigation then gets no completed event.
  pending_navigation = args;
  return 1;
}

// The started navigation ends: the new document's ContentLoading (when it
// loads) and NavigationCompleted. Either way the document shown is a new one
// (the page, or the runtime's error page).
void finish_navigation(BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  // Cleared before the handlers run. A script executed from ContentLoading belongs to the document
  // just counted: with 2 shown before, the number is now 3 and the script gets 3, where a
  // navigation still pending would make it 4.
  NavigationArgs* args = std::exchange(pending_navigation, nullptr);
  if (args == nullptr) return;
  auto* sender = reinterpret_cast<ICoreWebView2*>(&webview);
  // The address and the number change before the events, so a handler that asks for the source
  // gets the new page's.
  source = args->uri;
  ++document_number;
  // A failed load skips ContentLoading but still counts as a new document and still raises
  // NavigationCompleted, with success false and the error status.
  if (loading_handler != nullptr && success) {
    loading_handler->lpVtbl->Invoke(loading_handler, sender,
                                    reinterpret_cast<ICoreWebView2ContentLoadingEventArgs*>(&simple_args));
  }
  static auto* completed_table = [] {
    auto* t = object_table<ICoreWebView2NavigationCompletedEventArgsVtbl>();
    t->get_IsSuccess = [](auto* self, BOOL* success) -> HRESULT {
      *success = self_of<CompletedArgs>(self)->success;
      return S_OK;
    };
    t->get_WebErrorStatus = [](auto* self, COREWEBVIEW2_WEB_ERROR_STATUS* status) -> HRESULT {
      *status = self_of<CompletedArgs>(self)->status;
      return S_OK;
    };
    t->get_NavigationId = [](auto* self, UINT64* id) -> HRESULT {
      *id = self_of<CompletedArgs>(self)->id;
      return S_OK;
    };
    return t;
  }();
  auto* completed = new CompletedArgs;
  completed->table = completed_table;
  completed->base = {&IID_ICoreWebView2NavigationCompletedEventArgs};
  completed->success = success;
  completed->status = status;
  completed->id = args->id;
  if (completed_handler != nullptr) {
    completed_handler->lpVtbl->Invoke(completed_handler, sender,
                                      reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(completed));
  }
}

// A whole navigation in one call, with the host's handlers run before it returns. A cancelled one
// gives 0 and raises no further event.
int navigate_to(const wchar_t* url, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (start_navigation(url) == 0) return 0;
  finish_navigation(success, status);
  return 1;
}

}  // namespace

RECORDING_RUNTIME_API int recording_runtime_load_document(const wchar_t* url) {
  return navigate_to(url, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
}

RECORDING_RUNTIME_API int recording_runtime_fail_document(const wchar_t* url, int web_error_status) {
  return navigate_to(url, FALSE, static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(web_error_status));
}

RECORDING_RUNTIME_API int recording_runtime_start_navigation(const wchar_t* url) { return start_navigation(url); }

RECORDING_RUNTIME_API void recording_runtime_finish_navigation() {
  finish_navigation(TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
}

RECORDING_RUNTIME_API int recording_runtime_document_number() { return document_number; }

RECORDING_RUNTIME_API int recording_runtime_raise_request(const wchar_t* method, const wchar_t* uri,
                                                          const wchar_t* header_lines, const unsigned char* body,
                                                          int body_size, int content_fails) {
  return recording_runtime_raise_request_from(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, method, uri,
                                              header_lines, body, body_size, content_fails);
}

RECORDING_RUNTIME_API int recording_runtime_raise_request_from(int source_kind, const wchar_t* method,
                                                               const wchar_t* uri, const wchar_t* header_lines,
                                                               const unsigned char* body, int body_size,
                                                               int content_fails) {
  // Builds the request, raises it and returns its index. The handler has run by then, but if it
  // took a deferral the request may still be held; the test runs messages and asks again through
  // recording_runtime_request_fate.
  auto* exchange = new Exchange;
  make_exchange(*exchange);
  exchange->source = static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(source_kind);
  exchange->request.method = method;
  exchange->request.uri = uri;
  if (body != nullptr) exchange->request.body.assign(body, body + body_size);
  exchange->request.content_fails = content_fails != 0;
  std::wstring lines = header_lines == nullptr ? L"" : header_lines;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find(L'\n', start);
    // On the last line end is npos, so the count is a huge number, which substr cuts to what is
    // left. For "A: 1\nB: 2" the first pass takes 4 characters from 0, the second starts at 5 and
    // takes the rest, and the loop then breaks.
    const std::wstring line = lines.substr(start, end - start);
    const std::size_t colon = line.find(L": ");
    // Splits at the first ": ", so a value may contain another one. A line without it is dropped.
    if (colon != std::wstring::npos) exchange->request.headers.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  exchanges.push_back(exchange);
  // With no handler registered no one can answer or defer, so the request is settled below as sent
  // on.
  if (request_handler != nullptr) {
    request_handler->lpVtbl->Invoke(request_handler, reinterpret_cast<ICoreWebView2*>(&webview),
                                    reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(exchange));
  }
  // The SDK: without a deferral the request goes on once the handler returns.
  if (!exchange->deferred) settle(*exchange);
  return static_cast<int>(exchanges.size() - 1);
}

// The number returned is the value of Fate: 0 held, 1 answered, 2 sent on. Both out pointers are
// written without a test and must not be null.
RECORDING_RUNTIME_API int recording_runtime_request_fate(int index, int* completions, int* released_uncompleted) {
  const Exchange* exchange = exchanges.at(index);
  *completions = exchange->completions;
  *released_uncompleted = exchange->released_uncompleted ? 1 : 0;
  return static_cast<int>(exchange->fate);
}

RECORDING_RUNTIME_API int recording_runtime_response(int index, int* status, const wchar_t** reason,
                                                     const wchar_t** header_lines, const unsigned char** body,
                                                     int* body_size, int* has_stream) {
  Exchange* exchange = exchanges.at(index);
  // A response already set on a deferred request does not count until Complete, since the page
  // would not have it yet. In that case, as with no response at all, the result is 0 and the out
  // values are left untouched.
  if (exchange->response == nullptr || (exchange->deferred && !exchange->completed)) return 0;
  const Response* response = exchange->response;
  *status = response->status;
  *reason = response->reason.c_str();
  *header_lines = response->header_lines.c_str();
  *body = response->body.empty() ? nullptr : response->body.data();
  *body_size = static_cast<int>(response->body.size());
  *has_stream = response->has_stream ? 1 : 0;
  return 1;
}

RECORDING_RUNTIME_API void recording_runtime_raise_message(const wchar_t* from, const wchar_t* text) {
  static auto* table = [] {
    auto* t = object_table<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
    t->get_Source = [](auto* self, LPWSTR* out) -> HRESULT {
      *out = task_copy(self_of<MessageArgs>(self)->source);
      return S_OK;
    };
    t->TryGetWebMessageAsString = [](auto* self, LPWSTR* out) -> HRESULT {
      auto* args = self_of<MessageArgs>(self);
      *out = nullptr;
      // A message that is not a string gives E_INVALIDARG and a null pointer, so the host's
      // handling of such messages can be tried by raising one with null text.
      if (args->text == nullptr) return E_INVALIDARG;
      *out = task_copy(args->text);
      return S_OK;
    };
    return t;
  }();
  // Lives on the stack, so it is good only while the handler runs; a host must copy what it needs
  // and not keep the arguments for later.
  MessageArgs args;
  args.table = table;
  args.base = {&IID_ICoreWebView2WebMessageReceivedEventArgs};
  args.source = from;
  args.text = text;
  if (message_handler != nullptr) {
    message_handler->lpVtbl->Invoke(message_handler, reinterpret_cast<ICoreWebView2*>(&webview),
                                    reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(&args));
  }
}

RECORDING_RUNTIME_API void recording_runtime_raise_close_request() {
  // Without a handler nothing happens, and no line is recorded either way; what a test sees is
  // what the host does in answer.
  if (close_handler != nullptr) {
    close_handler->lpVtbl->Invoke(close_handler, reinterpret_cast<ICoreWebView2*>(&webview),
                                  reinterpret_cast<IUnknown*>(&simple_args));
  }
}

RECORDING_RUNTIME_API void recording_runtime_raise_process_failure(int kind) {
  static auto* table = [] {
    auto* t = object_table<ICoreWebView2ProcessFailedEventArgsVtbl>();
    t->get_ProcessFailedKind = [](auto* self, COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
      *out = self_of<FailedArgs>(self)->kind;
      return S_OK;
    };
    return t;
  }();
  // Recorded ahead of the handler, so the calls the host makes in answer follow this line in the
  // record.
  record("(process failed, kind " + std::to_string(kind) + ")");
  FailedArgs args;
  args.table = table;
  args.base = {&IID_ICoreWebView2ProcessFailedEventArgs};
  args.kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
  // The SDK: with the browser process the web view moves to its closed
  // state; only a new one shows anything again.
  if (args.kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) closed = true;
  if (failed_handler != nullptr) {
    failed_handler->lpVtbl->Invoke(failed_handler, reinterpret_cast<ICoreWebView2*>(&webview),
                                   reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(&args));
  }
}
