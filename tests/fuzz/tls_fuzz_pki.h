// A CA and a server certificate of it (ECDSA P-256, until 2046) with its key, fixed so that the
// TLS fuzzer's server completes handshakes that the client trusts: the certificate is for
// fuzz.example, *.wild.example and 127.0.0.1. Made for fuzzing alone; the key guards nothing.
#pragma once

inline constexpr char kFuzzCaPem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBiDCCAS+gAwIBAgIUJtHCTmFT4MgWL1bsU+BGYCPgEOIwCgYIKoZIzj0EAwIw\n"
    "EjEQMA4GA1UEAwwHZnV6eiBDQTAeFw0yNjEyMTQwNDUwNTFaFw00NjEyMDkwNDUw\n"
    "NTFaMBIxEDAOBgNVBAMMB2Z1enogQ0EwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNC\n"
    "AARiTfYCzi62CGK5/ICpk4vNkRxnoK/qVq14HBgGpMJM532pN3scTVYtx/ZHcXJC\n"
    "Q9hFbXehq2yd18ehmL8p1oV4o2MwYTAdBgNVHQ4EFgQUn1UJmGemouDFInzFiDw4\n"
    "5jA5cBMwHwYDVR0jBBgwFoAUn1UJmGemouDFInzFiDw45jA5cBMwDwYDVR0TAQH/\n"
    "BAUwAwEB/zAOBgNVHQ8BAf8EBAMCAgQwCgYIKoZIzj0EAwIDRwAwRAIgEinV2eRG\n"
    "yKcFexcsVFiBMcloGsqoYEbY5jhK2OkobGoCIBorDnLcnHDVEt9gwirEefJ77NoN\n"
    "aFMRH7wUZTQOdfZL\n"
    "-----END CERTIFICATE-----\n";

inline constexpr char kFuzzServerPem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBvTCCAWOgAwIBAgIUAiM3hd/TDhTHevP1/W1Dwf7VRwEwCgYIKoZIzj0EAwIw\n"
    "EjEQMA4GA1UEAwwHZnV6eiBDQTAeFw0yNjEyMTQwNDUwNTFaFw00NjEyMDkwNDUw\n"
    "NTFaMBYxFDASBgNVBAMMC2Z1enogc2VydmVyMFkwEwYHKoZIzj0CAQYIKoZIzj0D\n"
    "AQcDQgAExBWbDfoI8Ohy35FpT0hAIH0r869Am6s+t2MPzYWCbpM/yaTkvVIjsqmK\n"
    "4W2ilprjCTQkHffwkb0+dz+3vc9FAqOBkjCBjzAtBgNVHREEJjAkggxmdXp6LmV4\n"
    "YW1wbGWCDioud2lsZC5leGFtcGxlhwR/AAABMAkGA1UdEwQCMAAwEwYDVR0lBAww\n"
    "CgYIKwYBBQUHAwEwHQYDVR0OBBYEFDc9vWBRTI0TTz7siBHJgt+Q64T0MB8GA1Ud\n"
    "IwQYMBaAFJ9VCZhnpqLgxSJ8xYg8OOYwOXATMAoGCCqGSM49BAMCA0gAMEUCID+K\n"
    "hYxTswT9NmAg8bDKGxWu5Ys+yk7VXomNbhgKa2G0AiEAh3NB20XXWlpcCxycpOCE\n"
    "DJVDRxNoUmUaCQN2l/lX+7I=\n"
    "-----END CERTIFICATE-----\n";

inline constexpr char kFuzzServerKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg9Zm9TzFdrfQ2a4BS\n"
    "UGU2nqBNzSGBZpwPljqGkqAmdtihRANCAATEFZsN+gjw6HLfkWlPSEAgfSvzr0Cb\n"
    "qz63Yw/NhYJukz/JpOS9UiOyqYrhbaKWmuMJNCQd9/CRvT53P7e9z0UC\n"
    "-----END PRIVATE KEY-----\n";
