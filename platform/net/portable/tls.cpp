// TLS on OpenSSL. The engine reads and writes memory buffers; this file moves their bytes over
// the socket, so that every wait keeps the socket's limits and the caller's slices.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

#include "platform/net/tls.h"
#include "platform/net/tls_backend.h"

namespace {

struct TFreeCtx {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct TFreeSsl {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct TFreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TFreeX509 {
  void operator()(X509* x) const { X509_free(x); }
};
struct TFreeNames {
  void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
};

// Throws ETlsError with the text and, when OpenSSL queued one, the reason of its oldest error; the
// queue is cleared either way, so a later failure does not report this one's reason.
[[noreturn]] void Fail(const std::string& what) {
  std::string text = "TLS: " + what;
  if (const unsigned long error = ERR_get_error()) {
    char reason[256];
    ERR_error_string_n(error, reason, sizeof reason);
    text += " (" + std::string(reason) + ")";
  }
  ERR_clear_error();
  throw ETlsError(Utf8ToString(text));
}

// A context that trusts the given CAs alone and speaks TLS 1.2 or later.
std::shared_ptr<SSL_CTX> NewContext(const TTlsTrust& trust) {
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), TFreeCtx());
  if (!ctx) Fail("no context");
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  // With SSL_VERIFY_PEER and no callback, a chain that does not verify against the store stops
  // SSL_connect; the host itself is checked after the handshake.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_CLIENT);
  // Nothing but the PEM text is loaded into this store, so only those CAs can end a chain.
  X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
  std::unique_ptr<BIO, TFreeBio> pem(BIO_new_mem_buf(trust.CaPem.data(), static_cast<int>(trust.CaPem.size())));
  int added = 0;
  while (pem) {
    // Certificates are read one after another until the text runs out or one does not parse; the
    // ones before it stay added.
    std::unique_ptr<X509, TFreeX509> ca(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr));
    if (!ca) break;
    if (X509_STORE_add_cert(store, ca.get()) != 1) Fail("a CA certificate of the build cannot be used");
    ++added;
  }
  ERR_clear_error();  // the end of the PEM text reads as an error
  if (added == 0) throw ETlsError(u"TLS: the build holds no CA certificate to check the server's against");
  return ctx;
}

TCertificateNames NamesOf(X509* certificate) {
  TCertificateNames names;
  // Without a subject alternative name extension both lists stay empty and no host matches;
  // entries other than DNS names and IP addresses are skipped.
  std::unique_ptr<GENERAL_NAMES, TFreeNames> alt(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
  for (int i = 0; alt && i < sk_GENERAL_NAME_num(alt.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(alt.get(), i);
    if (name->type == GEN_DNS) {
      const ASN1_STRING* s = name->d.dNSName;
      names.Dns.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                             static_cast<size_t>(ASN1_STRING_length(s)));
    } else if (name->type == GEN_IPADD) {
      const ASN1_STRING* s = name->d.iPAddress;
      names.Addresses.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                   static_cast<size_t>(ASN1_STRING_length(s)));
    }
  }
  return names;
}

std::string SubjectOf(X509* certificate) {
  std::unique_ptr<BIO, TFreeBio> out(BIO_new(BIO_s_mem()));
  // An empty string when the BIO or the printing fails; BIO_get_mem_data points into the BIO, so
  // the text is copied out before it is freed.
  if (!out || X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253) < 0) return "";
  char* text = nullptr;
  const long length = BIO_get_mem_data(out.get(), &text);
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

class TOpenSslChannel final : public TTlsChannel {
 public:
  // The engine reads the server's bytes from fIn and writes its own to fOut; SSL_set_bio hands
  // both to fSsl, so until then a failure frees them here (BIO_free of null does nothing).
  TOpenSslChannel(TSocket& socket, std::shared_ptr<SSL_CTX> ctx) : fSocket(socket), fCtx(std::move(ctx)) {
    fSsl.reset(SSL_new(fCtx.get()));
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!fSsl || !in || !out) {
      BIO_free(in);
      BIO_free(out);
      Fail("no connection state");
    }
    BIO_set_mem_eof_return(in, -1);  // an empty buffer means "wait for more", not the end
    SSL_set_bio(fSsl.get(), in, out);
    fIn = in;
    fOut = out;
  }

  void Handshake(const std::string& host, const TOpenSslChannel* resumeFrom, int timeoutMs,
                 const TSliceWait& slice) {
    // The earlier channel's session is offered; without one, or when the server declines it, a
    // full handshake runs and Resumed reports false.
    if (resumeFrom)
      if (SSL_SESSION* session = SSL_get_session(resumeFrom->fSsl.get())) SSL_set_session(fSsl.get(), session);
    if (!IsDottedAddress(host)) SSL_set_tlsext_host_name(fSsl.get(), host.c_str());
    // A negative limit counts as zero, so the handshake always has an end.
    const TDeadline deadline(std::max(timeoutMs, 0));
    for (;;) {
      const int done = SSL_connect(fSsl.get());
      // Flushed before the result is looked at: the engine's latest flight must reach the server
      // before waiting for its answer, and the last one even when the handshake is done.
      Flush();
      if (done == 1) break;
      // Anything but a wish for more server bytes ends the handshake, with the reason taken from
      // the verification.
      if (SSL_get_error(fSsl.get(), done) != SSL_ERROR_WANT_READ) RefusedHandshake();
      AwaitHandshakeBytes(deadline, slice, [this](int wait) { return Fill(wait); });
    }
    X509* certificate = SSL_get0_peer_certificate(fSsl.get());
    if (!certificate) throw ETlsError(u"TLS: the server sent no certificate");
    // The engine verified the chain only; whether it was issued for host is decided here, from its
    // subject alternative names.
    RequireCertificateForHost(NamesOf(certificate), host, SubjectOf(certificate));
  }

  // Data the engine can already decrypt comes first; only when it wants more does it wait on the
  // socket, within what is left of timeoutMs, and after the socket reported its end a read that
  // finds nothing to decrypt returns 0 at once.
  size_t Read(void* buffer, size_t count, int timeoutMs) override {
    if (count == 0) return 0;
    const TDeadline deadline(timeoutMs);
    for (;;) {
      size_t got = 0;
      const int done = SSL_read_ex(fSsl.get(), buffer, count, &got);
      if (done == 1) return got;
      const int error = SSL_get_error(fSsl.get(), done);
      Flush();  // what the engine answers on its own (a key update)
      if (error == SSL_ERROR_ZERO_RETURN) {
        fCloseNotified = true;
        return 0;
      }
      if (error != SSL_ERROR_WANT_READ) Fail("the connection failed");
      if (fEnded) return 0;  // without close_notify: the caller tells a cut from an end
      const int left = deadline.Left();
      if (left == 0) throw ESocketTimeout(u"Read timed out");
      if (!Fill(left)) fEnded = true;
    }
  }

  void Write(const void* buffer, size_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // A piece at a time, so that the engine's buffer never holds more than one.
    for (size_t done = 0; done < count;) {
      // For example 150000 bytes go as 65536, 65536 and 18928, each flushed before the next piece
      // is encrypted.
      const size_t piece = std::min(count - done, kPiece);
      size_t written = 0;
      if (SSL_write_ex(fSsl.get(), bytes + done, piece, &written) != 1) Fail("the connection failed");
      done += written;
      Flush();
    }
  }

  void CloseNotify() override {
    try {
      // SSL_shutdown queues close_notify without waiting for the server's; Flush may throw from
      // the socket, and that is swallowed.
      SSL_shutdown(fSsl.get());
      Flush();
    } catch (...) {
      // Leaving: the server finds the connection closed either way.
    }
    // Errors left by the shutdown are dropped so that a later Fail does not report them.
    ERR_clear_error();
  }

  TTlsPeer Peer() const override {
    X509* certificate = SSL_get0_peer_certificate(fSsl.get());
    return {TlsVersionName(static_cast<unsigned>(SSL_version(fSsl.get()))),
            certificate ? SubjectOf(certificate) : std::string()};
  }

  bool CloseNotified() const override { return fCloseNotified; }

  bool Resumed() const override { return SSL_session_reused(fSsl.get()) == 1; }

  // Lets a channel that resumes this session share this context and its client session cache.
  std::shared_ptr<SSL_CTX> Context() const { return fCtx; }

 private:
  static constexpr size_t kPiece = 65536;

  // The reasons say what the Windows backend says for the same certificates.
  [[noreturn]] void RefusedHandshake() {
    const long verdict = SSL_get_verify_result(fSsl.get());
    switch (verdict) {
      // Each case ends in Fail, which does not return, so none falls through; X509_V_OK means the
      // chain passed, and Fail appends whatever reason OpenSSL queued.
      case X509_V_OK: Fail("the handshake failed");
      case X509_V_ERR_CERT_HAS_EXPIRED:
      case X509_V_ERR_CERT_NOT_YET_VALID: Fail("the server's certificate has expired or is not yet valid");
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: Fail("the server's certificate does not chain to a CA of the build");
      case X509_V_ERR_INVALID_PURPOSE: Fail("the server's certificate is not for a server");
    }
    Fail(std::string("the server's certificate is refused: ") + X509_verify_cert_error_string(verdict));
  }

  // What the engine has to send, sent.
  void Flush() {
    unsigned char chunk[16384];
    for (;;) {
      // BIO_read returns 0 or less once fOut is empty; the queued bytes go out in order, at most
      // 16 KiB per socket write.
      const int n = BIO_read(fOut, chunk, sizeof chunk);
      if (n <= 0) return;
      fSocket.Write(chunk, static_cast<size_t>(n));
    }
  }

  // One read of the socket, given to the engine; false when the server closed the connection.
  bool Fill(int timeoutMs) {
    // A socket time-out passes through; 0 bytes is the connection's end. fIn is a growing memory
    // BIO, so a short write only means allocation failed.
    const size_t got = fSocket.Read(fBuffer.get(), kPiece, timeoutMs);
    if (got == 0) return false;
    if (BIO_write(fIn, fBuffer.get(), static_cast<int>(got)) != static_cast<int>(got)) Fail("out of memory");
    return true;
  }

  TSocket& fSocket;
  std::shared_ptr<SSL_CTX> fCtx;
  std::unique_ptr<SSL, TFreeSsl> fSsl;
  BIO* fIn = nullptr;   // owned by fSsl
  BIO* fOut = nullptr;  // owned by fSsl
  std::unique_ptr<unsigned char[]> fBuffer{new unsigned char[kPiece]};
  bool fEnded = false;          // the connection has ended
  bool fCloseNotified = false;  // the server ended TLS first
};

}  // namespace

std::unique_ptr<TTlsChannel> TTlsChannel::Handshake(TSocket& socket, const TTlsTrust& trust, const std::string& host,
                                                    const TTlsChannel* resumeFrom, int timeoutMs,
                                                    const TSliceWait& slice) {
  // Only an OpenSSL channel can lend its context and session; for any other resumeFrom, or none, a
  // new context is built from trust, and trust is not read when one is reused.
  const auto* earlier = dynamic_cast<const TOpenSslChannel*>(resumeFrom);
  auto channel = std::make_unique<TOpenSslChannel>(socket, earlier ? earlier->Context() : NewContext(trust));
  channel->Handshake(host, earlier, timeoutMs, slice);
  return channel;
}
