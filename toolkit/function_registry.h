// Registries that bind routine variables to the best processor-specific variant.
//
// A module creates one named registry, binds each of its routine variables to a
// function number, adds every variant with the processor features it needs (portable
// first, then integer-register, then MMX, extended MMX, SSE or 3DNow!) and rebinds:
// each variable then holds the last registered variant the processor can run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/classes.h"
#include "toolkit/cpu_features.h"

namespace toolkit {

// A code address of any routine type; variables are stored back in their own type.
using TCodeAddress = void (*)();

struct TVariantEntry {
  int32_t FunctionID = 0;
  TCodeAddress Routine = nullptr;
  TCPUFeatures Requires;
  int32_t Flags = 0;  // stored, never read
};

struct TBindingEntry {
  int32_t FunctionID = 0;
  void* Target = nullptr;                       // the routine variable
  void (*Store)(void* Target, TCodeAddress A) = nullptr;  // writes it in its own type
};

constexpr int32_t UnusablePriority = 0x7FFFFFFF;

// Lower is better; nullptr stands for DefaultVariantPriority.
using TVariantPriority = int32_t (*)(const TVariantEntry& Entry);

int32_t DefaultVariantPriority(const TVariantEntry& Entry);

class TFunctionRegistry : public platform::TPersistent {
  PLATFORM_CLASS(TFunctionRegistry, platform::TPersistent)
public:
  TFunctionRegistry() = default;
  ~TFunctionRegistry() override;

  template <class F>
  void Bind(int32_t FunctionID, F* Target) {
    static_assert(std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>,
                  "Bind takes the address of a routine variable");
    BindRaw(FunctionID, Target, [](void* T, TCodeAddress A) { *static_cast<F*>(T) = reinterpret_cast<F>(A); });
  }
  template <class F>
  void AddVariant(int32_t FunctionID, F Routine, TCPUFeatures Requires = {}, int32_t Flags = 0) {
    static_assert(std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>,
                  "AddVariant takes a routine");
    AddVariantRaw(FunctionID, reinterpret_cast<TCodeAddress>(Routine), Requires, Flags);
  }

  void BindRaw(int32_t FunctionID, void* Target, void (*Store)(void*, TCodeAddress));
  void AddVariantRaw(int32_t FunctionID, TCodeAddress Routine, TCPUFeatures Requires, int32_t Flags);
  TCodeAddress FindBest(int32_t FunctionID, TVariantPriority Priority = nullptr) const;
  void Rebind(TVariantPriority Priority = nullptr);
  void Clear();

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }

  int32_t VariantCount() const { return static_cast<int32_t>(FVariants.size()); }
  int32_t BindingCount() const { return static_cast<int32_t>(FBindings.size()); }
  const TVariantEntry& Variants(int32_t Index) const { return *FVariants[Index]; }
  const TBindingEntry& Bindings(int32_t Index) const { return *FBindings[Index]; }

private:
  std::vector<std::unique_ptr<TVariantEntry>> FVariants;
  std::vector<std::unique_ptr<TBindingEntry>> FBindings;
  std::string FName;
};

using TFunctionRegistryList = std::vector<std::unique_ptr<TFunctionRegistry>>;

// Every registry created, in creation order; nullptr until the first one is created.
TFunctionRegistryList* FunctionRegistryList();
TFunctionRegistry* CreateFunctionRegistry(const std::string& Name);
// Frees the registries from the last to the first, then the list.
void FreeFunctionRegistries();

// Start-up and shut-down steps of the bindings module (the shut-down frees the registries).
void BT32BindingsStartup();
void BT32BindingsShutdown();

}  // namespace toolkit
