#include "call_stack.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

#include "fault_conversion.hpp"
#include "import_patch.hpp"
#include "map_file.hpp"

namespace crashlog {
namespace {

// Frames on the chain that belong to the capture: BuildLastCallStack itself on a raise (its
// caller, the hook, returns straight into the raising code); on a fault also the conversion hook
// and the signal handler, whose return address lies in the system's signal trampoline.
constexpr int kSkipOnRaise = 1;
constexpr int kSkipOnFault = 3;

using RaiseFunction = void (*)(void*, std::type_info*, void (*)(void*));

struct CallStack {
  std::array<std::uintptr_t, kMaxCallStack> entries{};
  std::size_t count = 0;

  void Add(std::uintptr_t address) {
    if (count < entries.size()) entries[count++] = address;
  }
};

thread_local CallStack t_last_stack;
thread_local std::uintptr_t t_stack_top = 0;
thread_local bool t_converting_fault = false;

std::atomic<bool> g_capture_ready{false};

struct Hooks {
  std::mutex mutex;
  bool active = false;
  std::vector<LoadedImage> patched;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

// Read by the hooks without the lock.
std::atomic<RaiseFunction> g_saved_raise{nullptr};
std::atomic<FaultConversion> g_saved_conversion{nullptr};

std::uintptr_t QueryStackTop() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return reinterpret_cast<std::uintptr_t>(low) + size;
}

// Querying the bounds is not safe inside a signal handler; a fault uses what is known.
std::uintptr_t StackTop(bool may_query) {
  if (t_stack_top == 0 && may_query) t_stack_top = QueryStackTop();
  return t_stack_top;
}

// Frame 0 is `frame` itself; every frame from number `skip` on adds its return address.
void WalkFrames(CallStack& stack, int skip, const std::uintptr_t* frame, std::uintptr_t top) {
  const auto base = reinterpret_cast<std::uintptr_t>(frame);
  const auto inside = [&](const std::uintptr_t* f) {
    const auto a = reinterpret_cast<std::uintptr_t>(f);
    return a >= base && a % alignof(std::uintptr_t) == 0 && top >= 2 * sizeof(std::uintptr_t) &&
           a <= top - 2 * sizeof(std::uintptr_t);
  };
  for (int number = 0; inside(frame); ++number) {
    if (number >= skip && frame[1] != 0) stack.Add(frame[1] - 1);
    const auto* next = reinterpret_cast<const std::uintptr_t*>(frame[0]);
    if (next <= frame) break;
    frame = next;
  }
}

[[noreturn]] void RaiseHook(void* object, std::type_info* type, void (*destroy)(void*)) {
  // The error a fault is converted into keeps the stack taken at the fault.
  if (!t_converting_fault) BuildLastCallStack();
  g_saved_raise.load()(object, type, destroy);
  std::abort();
}

void ConversionHook(const FaultInfo& fault) {
  BuildLastCallStack(fault.address);
  struct Converting {
    Converting() { t_converting_fault = true; }
    ~Converting() { t_converting_fault = false; }
  } converting;
  if (const FaultConversion previous = g_saved_conversion.load()) previous(fault);
}

[[noreturn]] void AssertionFailed(const char* what) {
  std::fprintf(stderr, "Assertion failed: %s\n", what);
  std::abort();
}

}  // namespace

std::vector<std::uintptr_t> LastCallStack() {
  return {t_last_stack.entries.begin(), t_last_stack.entries.begin() + t_last_stack.count};
}

void ClearLastCallStack() { t_last_stack.count = 0; }

[[gnu::noinline]] void BuildLastCallStack(std::uintptr_t exception_address) {
  if (!g_capture_ready.load()) return;
  CallStack& stack = t_last_stack;
  stack.count = 0;
  if (!MapLoaded()) return;
  int skip = kSkipOnRaise;
  if (exception_address != 0) {
    stack.Add(exception_address + 1);
    skip = kSkipOnFault;
  }
  WalkFrames(stack, skip, static_cast<const std::uintptr_t*>(__builtin_frame_address(0)),
             StackTop(exception_address == 0));
}

void SetCaptureReady(bool ready) {
  if (ready) StackTop(true);
  g_capture_ready.store(ready);
}

bool CaptureReady() { return g_capture_ready.load(); }

void HookExceptions() {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  if (hooks.active) return;
  void* library = dlopen(kRunTimeLibrary, RTLD_LAZY | RTLD_NOLOAD);
  void* raise = library ? dlsym(library, kRaiseFunction) : nullptr;
  if (library) dlclose(library);
  if (!raise) AssertionFailed("\"__cxa_throw\" not found in \"libstdc++.so.6\"");

  g_saved_raise.store(reinterpret_cast<RaiseFunction>(raise));
  for (const LoadedImage& image : LoadedImages()) {
    if (ReplaceImport(image, kRunTimeLibrary, raise, reinterpret_cast<void*>(RaiseHook))) {
      hooks.patched.push_back(image);
    }
  }
  g_saved_conversion.store(SetFaultConversion(ConversionHook));
  StackTop(true);
  hooks.active = true;
}

void UnhookExceptions() {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  if (!hooks.active) return;
  // Only images still loaded: one may have been unloaded since.
  for (const LoadedImage& image : LoadedImages()) {
    const bool patched = std::any_of(
        hooks.patched.begin(), hooks.patched.end(),
        [&](const LoadedImage& p) { return p.bias == image.bias && p.name == image.name; });
    if (!patched) continue;
    ReplaceImport(image, kRunTimeLibrary, reinterpret_cast<void*>(RaiseHook),
                  reinterpret_cast<void*>(g_saved_raise.load()));
  }
  hooks.patched.clear();
  if (GetFaultConversion() == ConversionHook) SetFaultConversion(g_saved_conversion.load());
  hooks.active = false;
}

bool ExceptionsHooked() {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  return hooks.active;
}

}  // namespace crashlog
