#include "testing/test_certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace clipmora::testing {
namespace {

EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("no test key");
  return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // The context names the issuer and the subject, so extensions such as key identifiers are taken
  // from the right certificate.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("no test certificate extension");
  // X509_add_ext stores a copy, so the local extension is freed right after.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

X509* new_certificate(EVP_PKEY* key, const char* common_name, long serial) {
  X509* certificate = X509_new();
  // The value 2 means X.509 version 3, which extensions need.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  // Valid from one hour ago to seven days ahead, so a small clock difference does not make it not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  return certificate;
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& ca_file)
    : ca_file_(ca_file), ca_key_(new_key()), server_key_(new_key()) {
  ca_certificate_.reset(new_certificate(ca_key_.get(), "Clipmora test authority", 1));
  // Issuer equal to its own subject makes it self-signed. This is set before signing, because the
  // signature covers it.
  X509_set_issuer_name(ca_certificate_.get(), X509_get_subject_name(ca_certificate_.get()));
  add_extension(ca_certificate_.get(), ca_certificate_.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca_certificate_.get(), ca_certificate_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The authority's subject key identifier is what the server certificate's authority key
  // identifier refers to, so it must exist before that extension is added.
  add_extension(ca_certificate_.get(), ca_certificate_.get(), NID_subject_key_identifier, "hash");
  X509_sign(ca_certificate_.get(), ca_key_.get(), EVP_sha256());

  server_certificate_.reset(new_certificate(server_key_.get(), "localhost", 2));
  X509_set_issuer_name(server_certificate_.get(), X509_get_subject_name(ca_certificate_.get()));
  add_extension(server_certificate_.get(), ca_certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server_certificate_.get(), ca_certificate_.get(), NID_subject_alt_name,
                "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2");
  add_extension(server_certificate_.get(), ca_certificate_.get(), NID_ext_key_usage, "serverAuth");
  // "always" makes the extension fail, and so throw here, when the issuer has no key identifier.
  add_extension(server_certificate_.get(), ca_certificate_.get(), NID_authority_key_identifier, "keyid:always");
  // Signed with the authority's key, which chains the server certificate to the file written
  // below.
  X509_sign(server_certificate_.get(), ca_key_.get(), EVP_sha256());

  FILE* out = std::fopen(ca_file_.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write the test authority");
  PEM_write_X509(out, ca_certificate_.get());
  // Closing flushes the PEM to disk before any client reads the file.
  std::fclose(out);
}

}  // namespace clipmora::testing
