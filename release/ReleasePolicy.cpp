#include "release/ReleasePolicy.h"

#include <string_view>

#include "deployment_settings.h"

TReleaseTrust ReleaseTrustOfTheBuild() {
  TReleaseTrust trust;
  const std::string_view keys = deployment::kReleaseKeys;
  trust.Required = !keys.empty();
  // The configure step checked the keys; a list that fails here trusts nothing.
  if (trust.Required) trust.Keys = ParsePublicKeyList(keys).value_or(std::vector<TPublicKey>{});
  return trust;
}

TReleasePolicy ReleasePolicyOfTheBuild() {
  return TReleasePolicy{ReleaseTrustOfTheBuild(), static_cast<int64_t>(deployment::kMaxProgramMiB) << 20};
}
