/*
 * Returns the layer given to UseFileLayer, or the system's while none is given.
 */
#include "platform/os/file_layer.h"

namespace {

TFileLayer* gLayerInUse = nullptr;

}  // namespace

TFileLayer& FileLayer() { return gLayerInUse ? *gLayerInUse : SystemFileLayer(); }

void UseFileLayer(TFileLayer* layer) { gLayerInUse = layer; }
