// How host folders meet. A folder may include only the folders below it, yet some of what it
// does belongs to a folder above (Helper forwards scripts to the boot object; the exception
// reports need the build's report address). Such a need is declared, in the needing folder,
// as a small interface in its `<folder>/<folder>_services.h`: that one header is the list of
// what the folder takes from others. The folder that owns the service implements the
// interface, and its start-up (`register_<folder>.cpp`) wires the implementation once:
//
//     Service<ReportAddress>::Provide(&address);   // start-up of the providing folder
//     if (ReportAddress* a = Service<ReportAddress>::Find()) url = a->ReportBaseUrl();
//
// A service nobody provided reads as absent: Find() gives nullptr and Get() throws
// std::runtime_error("not available in this build"), so a build without the provider
// degrades as the needing folder documents, never crashes.
//
// Invariants: providers are wired on the frame thread during start-up, before any thread of
// the host starts, and are not changed afterwards (tests wire stand-ins and un-wire them with
// Provide(nullptr) in their tear-down). The provider object is not owned here and must outlive
// every use: providing folders use a function-local static.
#pragma once

#include <stdexcept>

namespace lt {

template <class Interface>
class Service {
 public:
  // Wires `provider` (nullptr un-wires).
  static void Provide(Interface* provider) { Slot() = provider; }
  // The wired provider, or nullptr.
  static Interface* Find() { return Slot(); }
  // The wired provider; throws std::runtime_error("not available in this build") without one.
  static Interface& Get() {
    if (Interface* p = Slot()) return *p;
    throw std::runtime_error("not available in this build");
  }

 private:
  static Interface*& Slot() {
    static Interface* provider = nullptr;
    return provider;
  }
};

}  // namespace lt
