// The simulator's own certificate authority: a key and a self-signed CA certificate made in
// memory at start, and one server certificate signed by it for every host name the simulator
// answers. Nothing here is written to disk except the CA certificate the caller chooses to save;
// the keys live only as long as the process.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace tavelund::sim {

struct IssuedCertificates {
  std::string ca_certificate_pem;      // what clients trust
  std::string server_certificate_pem;  // presented by the TLS listener
  std::string server_key_pem;          // its private key (PKCS#8), kept in memory only
};

// A fresh CA (P-256, valid from an hour ago for 30 days) and a server certificate for `dns_names`
// plus the address 127.0.0.1, marked for server authentication only.
core::Result<IssuedCertificates> IssueCertificates(const std::vector<std::string>& dns_names);

}  // namespace tavelund::sim
