#include "signing/ReleaseFiles.h"

String ReleaseFileName(uint32_t version) { return Format(u"Quorvex_%d", {IntToStr(static_cast<int32_t>(version))}); }

String SignatureFileName(const String& releaseFileName) { return releaseFileName + u".sig"; }
