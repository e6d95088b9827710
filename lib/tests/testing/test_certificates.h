#pragma once

// A certificate authority made at run time, and a server certificate it
// signed for "localhost", 127.0.0.1 and 127.0.0.2 (a second loopback
// address, for a server that a client must not reach), so that tests speak
// real TLS on loopback with verification on. Nothing is committed: every
// run makes its own keys.

#include <filesystem>
#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace clipmora::testing {

class TestCertificates {
 public:
  // Writes the authority's certificate (PEM) to `ca_file`.
  explicit TestCertificates(const std::filesystem::path& ca_file);

  const std::filesystem::path& ca_file() const { return ca_file_; }
  // The server's certificate and key; they stay owned by this object.
  X509* server_certificate() const { return server_certificate_.get(); }
  EVP_PKEY* server_key() const { return server_key_.get(); }

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };

  std::filesystem::path ca_file_;
  std::unique_ptr<EVP_PKEY, KeyFree> ca_key_;
  std::unique_ptr<X509, CertificateFree> ca_certificate_;
  std::unique_ptr<EVP_PKEY, KeyFree> server_key_;
  std::unique_ptr<X509, CertificateFree> server_certificate_;
};

}  // namespace clipmora::testing
