// A throw-away certificate authority and a server certificate it signed, made in memory for
// HTTPS tests (EC P-256, valid for a day), written to files a cpp-httplib SSL server can load.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelund::test_support {

struct TestTls {
  std::string ca_pem;           // trust this (HttpClientOptions::extra_ca_pem)
  std::filesystem::path cert_file;  // the server's certificate chain (PEM)
  std::filesystem::path key_file;   // the server's private key (PEM)
};

// Creates the CA and a server certificate for `dns_names` and 127.0.0.1 in `dir`.
TestTls MakeTestTls(const std::filesystem::path& dir, const std::vector<std::string>& dns_names);

}  // namespace tavelund::test_support
