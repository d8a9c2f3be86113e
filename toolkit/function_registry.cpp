/*
 * Keeps a list of named registries that map function numbers to routine variables and to candidate
 * routines. Bindings and variants are only recorded when added; the variables change when Rebind
 * runs, which looks up the best routine for each binding and writes it through the binding's
 * Store. The list is built with the first registry, and the shutdown step frees it once the module
 * use count says the last user has left.
 */
#include "toolkit/function_registry.h"

#include "toolkit/module_use_count.h"

namespace toolkit {

namespace {
std::unique_ptr<TFunctionRegistryList> RegistryList;
TModuleUseCount BindingsUseCount;
}  // namespace

PLATFORM_CLASS_INFO(TFunctionRegistry, platform::TPersistent,
                    { b.Property("Name", &TFunctionRegistry::Name, &TFunctionRegistry::SetName); })

int32_t DefaultVariantPriority(const TVariantEntry& Entry) {
  // Set difference: what remains are required features the processor lacks. An entry with empty
  // Requires always gets 0, so it is usable everywhere.
  return (Entry.Requires - CurrentCPUFeatures()).Empty() ? 0 : UnusablePriority;
}

TFunctionRegistry::~TFunctionRegistry() { Clear(); }

void TFunctionRegistry::BindRaw(int32_t FunctionID, void* Target, void (*Store)(void*, TCodeAddress)) {
  auto e = std::make_unique<TBindingEntry>();
  e->FunctionID = FunctionID;
  e->Target = Target;
  e->Store = Store;
  FBindings.push_back(std::move(e));
}

void TFunctionRegistry::AddVariantRaw(int32_t FunctionID, TCodeAddress Routine, TCPUFeatures Requires,
                                      int32_t Flags) {
  auto e = std::make_unique<TVariantEntry>();
  e->FunctionID = FunctionID;
  e->Routine = Routine;
  e->Requires = Requires;
  e->Flags = Flags;
  FVariants.push_back(std::move(e));
}

TCodeAddress TFunctionRegistry::FindBest(int32_t FunctionID, TVariantPriority Priority) const {
  if (!Priority) Priority = DefaultVariantPriority;
  // Starting at UnusablePriority with a strict comparison means an entry scored UnusablePriority
  // is never picked; if nothing qualifies the result stays nullptr.
  int32_t best = UnusablePriority;
  TCodeAddress result = nullptr;
  // Backwards with a strict comparison: among equal priorities the last registered wins.
  for (auto it = FVariants.rbegin(); it != FVariants.rend(); ++it) {
    const TVariantEntry& v = **it;
    if (v.FunctionID != FunctionID) continue;
    const int32_t p = Priority(v);
    if (p < best) {
      best = p;
      result = v.Routine;
    }
  }
  return result;
}

void TFunctionRegistry::Rebind(TVariantPriority Priority) {
  // A binding without a usable variant has nullptr stored in its variable, replacing any earlier
  // routine.
  for (const auto& b : FBindings) b->Store(b->Target, FindBest(b->FunctionID, Priority));
}

void TFunctionRegistry::Clear() {
  FVariants.clear();
  FBindings.clear();
}

TFunctionRegistryList* FunctionRegistryList() { return RegistryList.get(); }

TFunctionRegistry* CreateFunctionRegistry(const std::string& Name) {
  if (!RegistryList) RegistryList = std::make_unique<TFunctionRegistryList>();
  auto r = std::make_unique<TFunctionRegistry>();
  r->SetName(Name);
  RegistryList->push_back(std::move(r));
  return RegistryList->back().get();
}

void FreeFunctionRegistries() {
  if (!RegistryList) return;
  while (!RegistryList->empty()) RegistryList->pop_back();
  RegistryList.reset();
}

void BT32BindingsStartup() { BindingsUseCount.Enter(); }

void BT32BindingsShutdown() {
  // Registry pointers handed out earlier dangle after this.
  if (BindingsUseCount.Leave()) FreeFunctionRegistries();
}

}  // namespace toolkit
