// TLS on Schannel, through SSPI. secur32.dll and crypt32.dll are not known DLLs, so they are
// loaded from System32 at run time rather than imported: an import would be searched for in the
// program's own folder at process start. Schannel checks nothing here (manual validation); the
// chain, the dates and the names are checked below against the build's CAs alone.
#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>  // SECURITY_FLAG_IGNORE_UNKNOWN_CA; nothing of WinINet is called
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/net/tls.h"
#include "platform/net/tls_backend.h"
#include "platform/net/tls_records.h"
#include "platform/os/win32/local_memory.h"
#include "platform/os/win32/system_library.h"
#include "platform/os/win32/wide.h"

namespace {

// The functions of secur32.dll and crypt32.dll this file calls, found once for the process.
struct TSchannelApi {
  // Members are initialized in declaration order, so both libraries are loaded before the function
  // entries below look themselves up in Crypt32.
  TSystemLibrary Secur32{L"secur32.dll"};
  TSystemLibrary Crypt32{L"crypt32.dll"};
  // Filled by the constructor from InitSecurityInterfaceW; it stays null when that export is not
  // found.
  PSecurityFunctionTableW Sspi = nullptr;
// Each entry takes the type of the system declaration of the same name and is looked up by that
// name; Complete() treats a null entry as missing.
#define QUORVEX_CRYPT_FUNCTION(name) decltype(&::name) name = Crypt32.Find<std::remove_pointer_t<decltype(&::name)>>(#name)
  QUORVEX_CRYPT_FUNCTION(CertOpenStore);
  QUORVEX_CRYPT_FUNCTION(CertCloseStore);
  QUORVEX_CRYPT_FUNCTION(CertAddEncodedCertificateToStore);
  QUORVEX_CRYPT_FUNCTION(CertGetCertificateChain);
  QUORVEX_CRYPT_FUNCTION(CertFreeCertificateChain);
  QUORVEX_CRYPT_FUNCTION(CertVerifyCertificateChainPolicy);
  QUORVEX_CRYPT_FUNCTION(CertFreeCertificateContext);
  QUORVEX_CRYPT_FUNCTION(CertNameToStrW);
  QUORVEX_CRYPT_FUNCTION(CertFindExtension);
  QUORVEX_CRYPT_FUNCTION(CryptDecodeObjectEx);
  QUORVEX_CRYPT_FUNCTION(CryptStringToBinaryA);
#undef QUORVEX_CRYPT_FUNCTION

  TSchannelApi() {
    if (auto init = Secur32.Find<std::remove_pointer_t<INIT_SECURITY_INTERFACE_W>>("InitSecurityInterfaceW"))
      Sspi = init();
  }
  // True only when the SSPI table and all eleven crypt32 functions were found.
  bool Complete() const {
    return Sspi && CertOpenStore && CertCloseStore && CertAddEncodedCertificateToStore && CertGetCertificateChain &&
           CertFreeCertificateChain && CertVerifyCertificateChainPolicy && CertFreeCertificateContext &&
           CertNameToStrW && CertFindExtension && CryptDecodeObjectEx && CryptStringToBinaryA;
  }
};

// The table is built once, on the first call. When it is incomplete it stays so, and every later
// call throws again instead of handing out null entries.
const TSchannelApi& Api() {
  static const TSchannelApi api;
  if (!api.Complete()) throw ETlsError(u"TLS: Schannel is not available on this system");
  return api;
}

// The status is shown as eight hex digits: with a 32-bit long, a status of -1 gives "TLS: <what>
// (0xffffffff)".
[[noreturn]] void Fail(const std::string& what, long status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  throw ETlsError(Utf8ToString("TLS: " + what + " (" + code + ")"));
}

[[noreturn]] void Refuse(const std::string& why) {
  throw ETlsError(Utf8ToString("TLS: the server's certificate " + why));
}

// The build's CAs: their DER bytes, and a store of them for the chain engine.
class TCaStore {
 public:
  // Each BEGIN/END pair is decoded on its own. A block that does not decode is skipped, a block
  // the store refuses throws, and a BEGIN with no END stops the scan.
  explicit TCaStore(const std::string& pem) {
    const TSchannelApi& api = Api();
    fStore = api.CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (!fStore) Fail("no certificate store", static_cast<long>(GetLastError()));
    static const std::string kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
    for (size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
      const size_t end = pem.find(kEnd, at);
      if (end == std::string::npos) break;
      const std::string block = pem.substr(at, end + kEnd.size() - at);
      // The next search starts at this END marker, so it finds the BEGIN after the block just
      // taken.
      at = end;
      DWORD size = 0;
      // The first call, with no buffer, only asks for the decoded size.
      if (!api.CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                    nullptr, &size, nullptr, nullptr))
        continue;
      std::string der(size, '\0');
      if (!api.CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                    reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
        continue;
      // Trimmed to the size the second call reports.
      der.resize(size);
      // Duplicates are added again, and fDer keeps them too; Holds only asks whether a match
      // exists.
      if (!api.CertAddEncodedCertificateToStore(fStore, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                size, CERT_STORE_ADD_ALWAYS, nullptr))
        throw ETlsError(u"TLS: a CA certificate of the build cannot be used");
      fDer.push_back(std::move(der));
    }
    // A store that exists therefore holds at least one CA.
    if (fDer.empty()) throw ETlsError(u"TLS: the build holds no CA certificate to check the server's against");
  }
  ~TCaStore() {
    if (fStore) Api().CertCloseStore(fStore, 0);
  }
  TCaStore(const TCaStore&) = delete;
  TCaStore& operator=(const TCaStore&) = delete;

  HCERTSTORE Handle() const { return fStore; }
  // Compares the certificate's whole DER encoding, byte for byte, with each CA of the build in
  // turn.
  bool Holds(PCCERT_CONTEXT certificate) const {
    const std::string der(reinterpret_cast<const char*>(certificate->pbCertEncoded), certificate->cbCertEncoded);
    return std::find(fDer.begin(), fDer.end(), der) != fDer.end();
  }

 private:
  HCERTSTORE fStore = nullptr;
  std::vector<std::string> fDer;
};

// Schannel's client credentials, shared by a control connection and its data connections, so
// that Schannel can resume the control's session on them.
class TCredentials {
 public:
  // Cas is built before the handle is acquired, so a build without usable CAs throws before any
  // credentials exist. Only the TLS 1.2 client protocol is enabled, no client certificate is
  // offered, and Schannel's own certificate checks are turned off in favour of CheckCertificate.
  explicit TCredentials(const TTlsTrust& trust) : Cas(trust.CaPem) {
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    TimeStamp expiry{};
    const SECURITY_STATUS status = Api().Sspi->AcquireCredentialsHandleW(
        nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr, nullptr,
        &fHandle, &expiry);
    // A throw here skips the destructor, so FreeCredentialsHandle is only ever called for a handle
    // that was acquired.
    if (status != SEC_E_OK) Fail("no Schannel credentials", status);
  }
  ~TCredentials() { Api().Sspi->FreeCredentialsHandle(&fHandle); }
  TCredentials(const TCredentials&) = delete;
  TCredentials& operator=(const TCredentials&) = delete;

  // Every channel sharing these credentials passes this handle to InitializeSecurityContextW; the
  // shared_ptr keeps it alive while any of them remains.
  CredHandle* Handle() { return &fHandle; }
  const TCaStore Cas;

 private:
  CredHandle fHandle{};
};

// Deleters for crypt32 contexts. They let a context be freed on every exit, including the throws
// of Refuse and Fail.
struct TFreeCertificate {
  void operator()(PCCERT_CONTEXT c) const { Api().CertFreeCertificateContext(c); }
};
using TCertificate = std::unique_ptr<const CERT_CONTEXT, TFreeCertificate>;
struct TFreeChain {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { Api().CertFreeCertificateChain(c); }
};

// The alternative names come from the subject-alternative-name extension, decoded into memory the
// system allocates and TLocalMemory frees. A certificate without the extension, or one that does
// not decode, gives empty names.
TCertificateNames NamesOf(PCCERT_CONTEXT certificate) {
  TCertificateNames names;
  const TSchannelApi& api = Api();
  PCERT_EXTENSION extension = api.CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                                                    certificate->pCertInfo->rgExtension);
  if (!extension) return names;
  CERT_ALT_NAME_INFO* decoded = nullptr;
  DWORD size = 0;
  if (!api.CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                               extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
    return names;
  const TLocalMemory<CERT_ALT_NAME_INFO> owned(decoded);
  for (DWORD i = 0; i < decoded->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = decoded->rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName) {
      std::string name;
      // Characters outside ASCII become '?', so the name "bücher" is kept as "b?cher".
      for (const wchar_t* c = entry.pwszDNSName; *c; ++c) name += *c < 0x80 ? static_cast<char>(*c) : '?';
      names.Dns.push_back(name);
    } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
      // Addresses are kept as their raw bytes, as the extension holds them.
      names.Addresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData), entry.IPAddress.cbData);
    }
  }
  return names;
}

// The subject as X.500 text, written into 512 wide characters; the cast relies on wchar_t being 16
// bits, as it is on Windows.
std::string SubjectOf(PCCERT_CONTEXT certificate) {
  wchar_t text[512] = {};
  Api().CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, text, 512);
  return StringToUtf8(String(reinterpret_cast<const char16_t*>(text)));
}

// The highest protocol bit wins: SP_PROT_TLS1_2_CLIENT gives 0x0303. A value with no known bit
// gives 0, which Verify refuses.
unsigned VersionOf(DWORD protocol) {
  if (protocol & SP_PROT_TLS1_3_CLIENT) return 0x0304;
  if (protocol & SP_PROT_TLS1_2_CLIENT) return 0x0303;
  if (protocol & SP_PROT_TLS1_1_CLIENT) return 0x0302;
  if (protocol & SP_PROT_TLS1_0_CLIENT) return 0x0301;
  return 0;
}

// The chain to one of the build's CAs, valid now, for host, as the checks above the file say.
void CheckCertificate(PCCERT_CONTEXT certificate, const TCaStore& cas, const std::string& host) {
  const TSchannelApi& api = Api();
  // The chain engine is asked for server-authentication usage, so a certificate without it comes
  // back with CERT_TRUST_IS_NOT_VALID_FOR_USAGE.
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The default engine, with the build's CAs as an extra store: Wine refuses engines of an
  // exclusive or restricted root, so the root is checked below instead.
  if (!api.CertGetCertificateChain(nullptr, certificate, nullptr, cas.Handle(), &para, 0, nullptr, &chain))
    Fail("the server's certificate chain cannot be built", static_cast<long>(GetLastError()));
  // The chain is freed on every exit from here, including each Refuse.
  const std::unique_ptr<const CERT_CHAIN_CONTEXT, TFreeChain> owned(chain);
  // The engine may report a root from the extra store as untrusted. That bit is dropped here, and
  // the root is instead compared with the build's CAs further down.
  const DWORD errors = chain->TrustStatus.dwErrorStatus & ~DWORD{CERT_TRUST_IS_UNTRUSTED_ROOT};
  // The order of the checks decides the message: a chain that is both expired and partial is
  // reported as expired.
  if (errors & (CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID))
    Refuse("has expired or is not yet valid");
  if (errors & CERT_TRUST_IS_PARTIAL_CHAIN) Refuse("does not chain to a CA of the build");
  if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) Refuse("is not for a server");
  // Any bit still set refuses the certificate and shows the status in hex.
  if (errors) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(errors));
    Refuse(std::string("is refused: its chain's status is ") + code);
  }
  // Guards the indexing below.
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) Refuse("comes without a chain");
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  // The last element of the first simple chain is its top, and it must be one of the build's CAs
  // byte for byte.
  if (!cas.Holds(simple->rgpElement[simple->cElement - 1]->pCertContext)) Refuse("does not chain to a CA of the build");
  // The host is matched against the leaf's alternative names, with its subject passed along, only
  // after the chain and its root have passed.
  RequireCertificateForHost(NamesOf(certificate), host, SubjectOf(certificate));

  // The system's own SSL checks as well; a name only, as Wine's do not match addresses.
  const std::wstring serverName = Wide(Utf8ToString(host));
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // The unknown-CA allowances keep the system policy from refusing the build's root, which was
  // already checked above.
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  // For a dotted address no server name is given, so the policy matches no name. serverName
  // outlives the policy call.
  ssl.pwszServerName = IsDottedAddress(host) ? nullptr : const_cast<wchar_t*>(serverName.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!api.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
    Fail("the system's SSL policy could not be run", static_cast<long>(GetLastError()));
  if (status.dwError != 0) Fail("the server's certificate is refused by the system's SSL policy", status.dwError);
}

// fInput drives the record layer: Read passes it this object, and it calls Decrypt for each record
// and Renegotiate when the server asks. Handshake must run before Read, Write or CloseNotify,
// since it creates fContext and fills fSizes.
class TSchannelChannel final : public TTlsChannel, private TTlsRecordEngine {
 public:
  // fSocket is declared before fInput, so it is bound before the reading lambda can be used.
  // fTarget is the host widened for Schannel's target name.
  TSchannelChannel(TSocket& socket, std::shared_ptr<TCredentials> credentials, const std::string& host)
      : fSocket(socket), fCredentials(std::move(credentials)), fHost(host), fTarget(Wide(Utf8ToString(host))),
        fInput([this](unsigned char* into, size_t room, int timeoutMs) { return fSocket.Read(into, room, timeoutMs); }) {}

  // A context is deleted only if Step created one.
  ~TSchannelChannel() override {
    if (fHaveContext) Api().Sspi->DeleteSecurityContext(&fContext);
  }

  // Handed to the next channel of the same connection so that Schannel can resume its session.
  std::shared_ptr<TCredentials> Credentials() const { return fCredentials; }

  // The first Step sends the opening message without input. Each later Step feeds the unread
  // bytes, and more are read only when Schannel reported an incomplete message or nothing is left
  // unread.
  void Handshake(int timeoutMs, const TSliceWait& slice) {
    // A negative timeout is treated as 0.
    const TDeadline deadline(std::max(timeoutMs, 0));
    SECURITY_STATUS status = Step(false);
    while (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE) {
      const bool wanted = status == SEC_E_INCOMPLETE_MESSAGE || fInput.UnreadSize() == 0;
      // When the wait returns false the loop rechecks the same status without stepping.
      if (wanted && !AwaitHandshakeBytes(deadline, slice, [this](int wait) { return fInput.Fill(wait); })) continue;
      status = Step(true);
    }
    // Only SEC_E_OK passes. The record sizes and the certificate are then taken in that order,
    // before any application data is written.
    if (status != SEC_E_OK) Fail("the handshake failed", status);
    QueryStreamSizes();
    Verify();
  }

  size_t Read(void* buffer, size_t count, int timeoutMs) override {
    return fInput.Read(buffer, count, timeoutMs, *this);
  }

  bool CloseNotified() const override { return fInput.CloseNotified(); }

  // The data is cut into pieces of at most cbMaximumMessage bytes, each encrypted in place between
  // header and trailer room and sent as one record. With a maximum of 16384, writing 40000 bytes
  // sends records of 16384, 16384 and 7232 bytes; a count of 0 sends nothing.
  void Write(const void* buffer, size_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::vector<unsigned char> record(fSizes.cbHeader + fSizes.cbMaximumMessage + fSizes.cbTrailer);
    for (size_t done = 0; done < count;) {
      const size_t piece = std::min<size_t>(count - done, fSizes.cbMaximumMessage);
      std::copy(bytes + done, bytes + done + piece, record.begin() + fSizes.cbHeader);
      SecBuffer parts[4] = {{fSizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<unsigned long>(piece), SECBUFFER_DATA, record.data() + fSizes.cbHeader},
                            {fSizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + fSizes.cbHeader + piece},
                            {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc message{SECBUFFER_VERSION, 4, parts};
      const SECURITY_STATUS status = Api().Sspi->EncryptMessage(&fContext, 0, &message, 0);
      if (status != SEC_E_OK) Fail("a message could not be encrypted", status);
      // The sizes are read back after EncryptMessage, which sets the length actually used by each
      // part.
      fSocket.Write(record.data(), parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
      done += piece;
    }
  }

  // Applying SCHANNEL_SHUTDOWN and then stepping the context makes Schannel produce the
  // close_notify token, which is sent if one comes out. A refused control token, or any throw,
  // ends the call quietly.
  void CloseNotify() override {
    try {
      DWORD type = SCHANNEL_SHUTDOWN;
      SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
      SecBufferDesc control{SECBUFFER_VERSION, 1, &token};
      if (Api().Sspi->ApplyControlToken(&fContext, &control) != SEC_E_OK) return;
      SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
      unsigned long attributes = 0;
      Api().Sspi->InitializeSecurityContextW(fCredentials->Handle(), &fContext, fTarget.data(), kRequest, 0, 0,
                                             nullptr, 0, nullptr, &outDesc, &attributes, nullptr);
      if (out.pvBuffer) {
        // Freed after the write, even when the write throws.
        const std::unique_ptr<void, TFreeBuffer> owned(out.pvBuffer);
        fSocket.Write(out.pvBuffer, out.cbBuffer);
      }
    } catch (...) {
      // Leaving: the server finds the connection closed either way.
    }
  }

  TTlsPeer Peer() const override { return fPeer; }

  // False when the session information cannot be read.
  bool Resumed() const override {
    SecPkgContext_SessionInfo info{};
    return Api().Sspi->QueryContextAttributesW(const_cast<CtxtHandle*>(&fContext), SECPKG_ATTR_SESSION_INFO,
                                               &info) == SEC_E_OK &&
           (info.dwFlags & SSL_SESSION_RECONNECT) != 0;
  }

 private:
  // ALLOCATE_MEMORY makes Schannel allocate the output tokens, which TFreeBuffer releases. STREAM
  // selects the header, data and trailer layout that Write and Decrypt use.
  static constexpr unsigned long kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                            ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                            ISC_REQ_MANUAL_CRED_VALIDATION;

  struct TFreeBuffer {
    void operator()(void* p) const { Api().Sspi->FreeContextBuffer(p); }
  };

  // One call of the handshake; its token sent, its unread input kept.
  SECURITY_STATUS Step(bool withInput) {
    // The second buffer receives, as SECBUFFER_EXTRA, the count of bytes Schannel left unconsumed.
    SecBuffer in[2] = {{static_cast<unsigned long>(fInput.UnreadSize()), SECBUFFER_TOKEN, fInput.Unread()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    unsigned long attributes = 0;
    // The first call passes no old context and receives the new one in fContext; later calls pass
    // fContext as the old context and ask for no new one.
    const SECURITY_STATUS status = Api().Sspi->InitializeSecurityContextW(
        fCredentials->Handle(), fHaveContext ? &fContext : nullptr, fTarget.data(), kRequest, 0, 0,
        withInput ? &inDesc : nullptr, 0, fHaveContext ? nullptr : &fContext, &outDesc, &attributes, nullptr);
    // Marked only when a context was created, so the destructor never deletes an unset handle.
    if (!fHaveContext && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) fHaveContext = true;
    // Any token produced is sent, whatever the status, and it is freed on every path.
    const std::unique_ptr<void, TFreeBuffer> token(out.pvBuffer);
    if (out.pvBuffer && out.cbBuffer > 0) fSocket.Write(out.pvBuffer, out.cbBuffer);
    // On an incomplete message, or without input, nothing is marked as consumed, so the unread
    // bytes stay for the next call.
    if (status == SEC_E_INCOMPLETE_MESSAGE || !withInput) return status;
    // Passes the count of trailing bytes Schannel did not consume, or 0 when it consumed them all.
    fInput.KeepExtra(in[1].BufferType == SECBUFFER_EXTRA ? in[1].cbBuffer : 0);
    return status;
  }

  // One record, decrypted in place. Wine 8 gives close_notify as SEC_E_OK with no data, which the
  // input hears at the connection's end; Windows as SEC_I_CONTEXT_EXPIRED.
  TRecord Decrypt(unsigned char* input, size_t size) override {
    // One data buffer holds the whole record input; the three empty ones receive the header, data,
    // trailer and extra parts after decryption in place.
    SecBuffer parts[4] = {{static_cast<unsigned long>(size), SECBUFFER_DATA, input},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, parts};
    const SECURITY_STATUS status = Api().Sspi->DecryptMessage(&fContext, &message, 0, nullptr);
    TRecord record;
    // An incomplete record comes back default-constructed, with nothing decrypted.
    if (status == SEC_E_INCOMPLETE_MESSAGE) return record;
    if (status == SEC_I_CONTEXT_EXPIRED) {
      record.Result = TResult::CloseNotify;
      return record;
    }
    // A renegotiation request passes through so that the record input can call Renegotiate.
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) Fail("a message could not be decrypted", status);
    record.Result = status == SEC_I_RENEGOTIATE ? TResult::Renegotiate : TResult::Data;
    // The data points into input itself; Extra counts the bytes after this record that belong to
    // the next.
    for (const SecBuffer& part : parts) {
      if (part.BufferType == SECBUFFER_DATA && part.cbBuffer > 0) {
        record.Data = static_cast<const unsigned char*>(part.pvBuffer);
        record.Size = part.cbBuffer;
      } else if (part.BufferType == SECBUFFER_EXTRA) {
        record.Extra = part.cbBuffer;
      }
    }
    return record;
  }

  // A server that wants more of the handshake (a renegotiation, TLS 1.3's tickets) gets it.
  void Renegotiate(TTlsRecordInput&) override {
    // Feeds the unread input to the handshake; a finished, continuing or incomplete step is
    // accepted.
    const SECURITY_STATUS more = Step(true);
    if (more != SEC_E_OK && more != SEC_I_CONTINUE_NEEDED && more != SEC_E_INCOMPLETE_MESSAGE)
      Fail("the server's renewal of the session failed", more);
  }

  // Write relies on the header, trailer and maximum message sizes stored here.
  void QueryStreamSizes() {
    const SECURITY_STATUS status =
        Api().Sspi->QueryContextAttributesW(&fContext, SECPKG_ATTR_STREAM_SIZES, &fSizes);
    if (status != SEC_E_OK) Fail("the session's record sizes are unknown", status);
  }

  // The version is checked first, then the certificate. fPeer is set only after every check has
  // passed.
  void Verify() {
    SecPkgContext_ConnectionInfo info{};
    SECURITY_STATUS status = Api().Sspi->QueryContextAttributesW(&fContext, SECPKG_ATTR_CONNECTION_INFO, &info);
    if (status != SEC_E_OK) Fail("the session's protocol is unknown", status);
    const unsigned version = VersionOf(info.dwProtocol);
    // TLS 1.1, for example, gives 0x0302 and is refused.
    if (version < 0x0303) throw ETlsError(u"TLS: the server offers no TLS 1.2 or later");
    PCCERT_CONTEXT remote = nullptr;
    status = Api().Sspi->QueryContextAttributesW(&fContext, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
    if (status != SEC_E_OK || !remote) throw ETlsError(u"TLS: the server sent no certificate");
    // Owns the remote certificate context, so it is freed even when a check throws.
    const TCertificate certificate(remote);
    CheckCertificate(remote, fCredentials->Cas, fHost);
    fPeer = {TlsVersionName(version), SubjectOf(remote)};
  }

  // The socket must outlive the channel.
  TSocket& fSocket;
  std::shared_ptr<TCredentials> fCredentials;
  std::string fHost;
  std::wstring fTarget;
  CtxtHandle fContext{};
  bool fHaveContext = false;
  // Zero until Handshake has queried them.
  SecPkgContext_StreamSizes fSizes{};
  TTlsRecordInput fInput;
  // Empty until Verify has passed.
  TTlsPeer fPeer;
};

}  // namespace

// A resumeFrom that is null or not an Schannel channel gets new credentials from trust. Otherwise
// the earlier channel's credentials, and with them its CAs, are reused and trust is ignored. The
// channel is returned only after its handshake and checks have passed; a throw destroys it.
std::unique_ptr<TTlsChannel> TTlsChannel::Handshake(TSocket& socket, const TTlsTrust& trust, const std::string& host,
                                                    const TTlsChannel* resumeFrom, int timeoutMs,
                                                    const TSliceWait& slice) {
  const auto* earlier = dynamic_cast<const TSchannelChannel*>(resumeFrom);
  auto credentials = earlier ? earlier->Credentials() : std::make_shared<TCredentials>(trust);
  auto channel = std::make_unique<TSchannelChannel>(socket, std::move(credentials), host);
  channel->Handshake(timeoutMs, slice);
  return channel;
}
