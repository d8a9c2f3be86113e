// The blend routine variables, their registry and the blend module's start-up.
#include "toolkit/blend.h"
#include "toolkit/blend_tables.h"
#include "toolkit/blend_variants.h"
#include "toolkit/function_registry.h"
#include "toolkit/module_use_count.h"

namespace toolkit {

// Each routine variable starts null and is called through directly, so a call made before
// BT32BlendStartup has registered and rebound the variables goes through a null pointer.
TEndMMXProc EndMMX = nullptr;
TBlendReg MergeValue = nullptr;
TBlendMem MergeInto = nullptr;
TBlendLine MergeRow = nullptr;
TBlendRegEx MergeValueScaled = nullptr;
TBlendMemEx MergeIntoScaled = nullptr;
TBlendLineEx MergeRowScaled = nullptr;
TCombineReg MixValue = nullptr;
TCombineMem MixInto = nullptr;
TCombineLine MixRow = nullptr;
TBlendReg BlendValue = nullptr;
TBlendMem BlendInto = nullptr;
TBlendLine BlendRow = nullptr;
TBlendRegEx BlendValueScaled = nullptr;
TBlendMemEx BlendIntoScaled = nullptr;
TBlendLineEx BlendRowScaled = nullptr;
TChannelOp ChannelMax = nullptr;
TChannelOp ChannelMin = nullptr;
TChannelOp ChannelAverage = nullptr;
TChannelOp ChannelAdd = nullptr;
TChannelOp ChannelSub = nullptr;
TChannelOp ChannelDivide = nullptr;
TChannelOp ChannelModulate = nullptr;
TChannelOp ChannelDifference = nullptr;
TChannelOp ChannelExclusion = nullptr;
TChannelScaleOp ChannelScale = nullptr;

// These tables hold the addresses of the variables, not the routines in them. They are filled
// while the variables are still null, so copying the values would freeze null; through the address
// a lookup sees whatever is bound at that moment. Index 0 selects the blend routine and index 1
// the merge routine.
TBlendMemEx* const IntoScaledByKind[2] = {&BlendIntoScaled, &MergeIntoScaled};
TBlendLine* const RowByKind[2] = {&BlendRow, &MergeRow};
TBlendLineEx* const RowScaledByKind[2] = {&BlendRowScaled, &MergeRowScaled};

// Null until RegisterBlendVariants runs; each run stores a newly created registry here.
// BT32BlendShutdown leaves this pointer and the routine variables as they are.
TFunctionRegistry* BlendRegistry = nullptr;

namespace {

// Gates start-up and shutdown: only an Enter that returns true builds the tables, and only a Leave
// that returns true frees the word table.
TModuleUseCount BlendUseCount;

// The identifiers tie a Bind call to the AddVariant calls for the same routine. They run without
// gaps from 0 (FID_EMMS) to 25 (FID_COLORSCALE), one for each routine variable above. A new
// routine needs a variable, an identifier, a Bind and at least one variant.
enum : int32_t {
  FID_EMMS, FID_MERGEREG, FID_MERGEMEM, FID_MERGELINE, FID_MERGEREGEX, FID_MERGEMEMEX, FID_MERGELINEEX,
  FID_COMBINEREG, FID_COMBINEMEM, FID_COMBINELINE, FID_BLENDREG, FID_BLENDMEM, FID_BLENDLINE, FID_BLENDREGEX,
  FID_BLENDMEMEX, FID_BLENDLINEEX, FID_COLORMAX, FID_COLORMIN, FID_COLORAVERAGE, FID_COLORADD, FID_COLORSUB,
  FID_COLORDIV, FID_COLORMODULATE, FID_COLORDIFFERENCE, FID_COLOREXCLUSION, FID_COLORSCALE
};

}  // namespace

// Works in three steps: bind each identifier to its variable, add the candidate implementations,
// then rebind. The function type of a variant must match that of the variable bound under the same
// identifier, since calls go through that variable.
void RegisterBlendVariants() {
  TFunctionRegistry& r = *(BlendRegistry = CreateFunctionRegistry("BT32_Blend bindings"));
  r.Bind(FID_EMMS, &EndMMX);
  r.Bind(FID_MERGEREG, &MergeValue);
  r.Bind(FID_MERGEMEM, &MergeInto);
  r.Bind(FID_MERGELINE, &MergeRow);
  r.Bind(FID_MERGEREGEX, &MergeValueScaled);
  r.Bind(FID_MERGEMEMEX, &MergeIntoScaled);
  r.Bind(FID_MERGELINEEX, &MergeRowScaled);
  r.Bind(FID_COMBINEREG, &MixValue);
  r.Bind(FID_COMBINEMEM, &MixInto);
  r.Bind(FID_COMBINELINE, &MixRow);
  r.Bind(FID_BLENDREG, &BlendValue);
  r.Bind(FID_BLENDMEM, &BlendInto);
  r.Bind(FID_BLENDLINE, &BlendRow);
  r.Bind(FID_BLENDREGEX, &BlendValueScaled);
  r.Bind(FID_BLENDMEMEX, &BlendIntoScaled);
  r.Bind(FID_BLENDLINEEX, &BlendRowScaled);
  r.Bind(FID_COLORMAX, &ChannelMax);
  r.Bind(FID_COLORMIN, &ChannelMin);
  r.Bind(FID_COLORAVERAGE, &ChannelAverage);
  r.Bind(FID_COLORADD, &ChannelAdd);
  r.Bind(FID_COLORSUB, &ChannelSub);
  r.Bind(FID_COLORDIV, &ChannelDivide);
  r.Bind(FID_COLORMODULATE, &ChannelModulate);
  r.Bind(FID_COLORDIFFERENCE, &ChannelDifference);
  r.Bind(FID_COLOREXCLUSION, &ChannelExclusion);
  r.Bind(FID_COLORSCALE, &ChannelScale);

  // Every identifier gets a plain variant without a feature requirement, so each variable has a
  // candidate on a processor with neither MMX nor extended MMX.
  r.AddVariant(FID_EMMS, &EndMMXPlain);
  r.AddVariant(FID_MERGEREG, &MergeValuePlain);
  r.AddVariant(FID_MERGEMEM, &MergeIntoPlain);
  r.AddVariant(FID_MERGELINE, &MergeRowPlain);
  r.AddVariant(FID_MERGEREGEX, &MergeValueScaledPlain);
  r.AddVariant(FID_MERGEMEMEX, &MergeIntoScaledPlain);
  r.AddVariant(FID_MERGELINEEX, &MergeRowScaledPlain);
  r.AddVariant(FID_COMBINEREG, &MixValuePlain);
  r.AddVariant(FID_COMBINEMEM, &MixIntoPlain);
  r.AddVariant(FID_COMBINELINE, &MixRowPlain);
  r.AddVariant(FID_BLENDREG, &BlendValuePlain);
  r.AddVariant(FID_BLENDMEM, &BlendIntoPlain);
  r.AddVariant(FID_BLENDLINE, &BlendRowPlain);
  r.AddVariant(FID_BLENDREGEX, &BlendValueScaledPlain);
  r.AddVariant(FID_BLENDMEMEX, &BlendIntoScaledPlain);
  r.AddVariant(FID_BLENDLINEEX, &BlendRowScaledPlain);
  r.AddVariant(FID_COLORMAX, &ChannelMaxPlain);
  r.AddVariant(FID_COLORMIN, &ChannelMinPlain);
  r.AddVariant(FID_COLORAVERAGE, &ChannelAveragePlain);
  r.AddVariant(FID_COLORADD, &ChannelAddPlain);
  r.AddVariant(FID_COLORSUB, &ChannelSubPlain);
  r.AddVariant(FID_COLORDIV, &ChannelDividePlain);
  r.AddVariant(FID_COLORMODULATE, &ChannelModulatePlain);
  r.AddVariant(FID_COLORDIFFERENCE, &ChannelDifferencePlain);
  r.AddVariant(FID_COLOREXCLUSION, &ChannelExclusionPlain);
  r.AddVariant(FID_COLORSCALE, &ChannelScalePlain);

  // The packed variants use ordinary integer registers, so they name no required feature either.
  // FID_MERGEMEM and FID_MERGELINE have no entry here or below and therefore have only their plain
  // variant.
  r.AddVariant(FID_MERGEREG, &MergeValuePacked);
  r.AddVariant(FID_COMBINEREG, &MixValuePacked);
  r.AddVariant(FID_COMBINEMEM, &MixIntoPacked);
  r.AddVariant(FID_BLENDREG, &BlendValuePacked);
  r.AddVariant(FID_BLENDMEM, &BlendIntoPacked);
  r.AddVariant(FID_BLENDLINE, &BlendRowPacked);
  r.AddVariant(FID_BLENDREGEX, &BlendValueScaledPacked);
  r.AddVariant(FID_BLENDMEMEX, &BlendIntoScaledPacked);

  // Variants added with this set require cfMMX. The merge routines, the maximum, the minimum, the
  // average and the division have none in this group.
  const TCPUFeatures mmx{TCPUFeature::cfMMX};
  r.AddVariant(FID_EMMS, &EndMMXMMX, mmx);
  r.AddVariant(FID_COMBINEREG, &MixValueMMX, mmx);
  r.AddVariant(FID_COMBINEMEM, &MixIntoMMX, mmx);
  r.AddVariant(FID_COMBINELINE, &MixRowMMX, mmx);
  r.AddVariant(FID_BLENDREG, &BlendValueMMX, mmx);
  r.AddVariant(FID_BLENDMEM, &BlendIntoMMX, mmx);
  r.AddVariant(FID_BLENDLINE, &BlendRowMMX, mmx);
  r.AddVariant(FID_BLENDREGEX, &BlendValueScaledMMX, mmx);
  r.AddVariant(FID_BLENDMEMEX, &BlendIntoScaledMMX, mmx);
  r.AddVariant(FID_BLENDLINEEX, &BlendRowScaledMMX, mmx);
  r.AddVariant(FID_COLORADD, &ChannelAddMMX, mmx);
  r.AddVariant(FID_COLORSUB, &ChannelSubMMX, mmx);
  r.AddVariant(FID_COLORMODULATE, &ChannelModulateMMX, mmx);
  r.AddVariant(FID_COLORDIFFERENCE, &ChannelDifferenceMMX, mmx);
  r.AddVariant(FID_COLOREXCLUSION, &ChannelExclusionMMX, mmx);
  r.AddVariant(FID_COLORSCALE, &ChannelScaleMMX, mmx);

  // The byte maximum and minimum instructions belong to the extended set, so cfMMX alone is not
  // enough for these two.
  const TCPUFeatures extMMX{TCPUFeature::cfExtMMX};
  r.AddVariant(FID_COLORMAX, &ChannelMaxExtMMX, extMMX);
  r.AddVariant(FID_COLORMIN, &ChannelMinExtMMX, extMMX);

  // Comes last so that the choice is made with all bindings and variants in place.
  r.Rebind();
}

void BT32BlendStartup() {
  if (!BlendUseCount.Enter()) return;
  // Variables first, tables second: no variant runs during start-up.
  RegisterBlendVariants();
  BuildBlendTables();
  // ChannelScaleMMX reads AlphaWordTable and is registered under this same feature, so the two
  // conditions must stay in step: a processor that can get the variant must also get the table.
  if (CurrentCPUFeatures().Contains(TCPUFeature::cfMMX)) {
    BuildAlphaWordTable();
    // Set after the table is built, because the flag tells other code that the table exists and
    // that the lane state needs ending.
    MMXActive = true;
  } else {
    MMXActive = false;
  }
}

void BT32BlendShutdown() {
  if (!BlendUseCount.Leave()) return;
  // Mirrors the condition in BT32BlendStartup. MulTable and DivTable have static storage and need
  // no release.
  if (CurrentCPUFeatures().Contains(TCPUFeature::cfMMX)) FreeAlphaWordTable();
}

}  // namespace toolkit
