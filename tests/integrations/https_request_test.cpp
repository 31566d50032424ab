/*
 * Tests RequisicaoHTTPS, which sends one request described by address, method, body, content kind,
 * time-out and authorization, and answers with a string of the form [{"response_code":N},body]. A
 * successful exchange returns the status and the body as received and logs nothing. A failure
 * returns status 0 with a reason in place of the body, and hands that same reason once to the log
 * callback. The callback is a plain function that appends to a static list, which SetUp clears
 * before each test.
 */
#include "integrations/https_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_service.h"

namespace zel {
namespace {

using test_support::FakeService;
using test_support::ScopedEnv;

// A function-local static lets log_line, a plain function with no state of its own, write
// somewhere the tests can read.
std::vector<std::string>& logged() {
  static std::vector<std::string> lines;
  return lines;
}
void log_line(const std::string& line) { logged().push_back(line); }

class HttpsRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { logged().clear(); }
  ScopedEnv trust_{"ZEL_CA_FILE", FakeService::ca_file()};
};

TEST_F(HttpsRequestTest, SendsTheRequestAndAnswersStatusAndBodyAsReceived) {
  struct Case {
    const char* kind;
    const char* expected_type;  // nullptr: no content type sent
    const char* authorization;
  };
  // The kinds xml and json select their content types, and an empty kind sends neither. An empty
  // authorization sends no header at all, while any other value goes out unchanged, with or
  // without a Bearer prefix.
  const Case cases[] = {{"xml", "application/xml", "Bearer abc"},
                        {"json", "application/json", ""},
                        {"", nullptr, "plain-value"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FakeService service;
    service.answer(201, "<root><id>7</id></root>");
    const std::string answer = RequisicaoHTTPS(
        {service.base_url() + "/api/order", "POST", "<a>1</a>", c.kind, "5", c.authorization},
        &log_line);
    EXPECT_EQ(answer, "[{\"response_code\":201},<root><id>7</id></root>]");
    const auto received = service.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/api/order");
    EXPECT_EQ(received[0].body, "<a>1</a>");
    if (c.expected_type) {
      EXPECT_EQ(received[0].header("content-type"), c.expected_type);
    } else {
      EXPECT_NE(received[0].header("content-type"), "application/xml");
      EXPECT_NE(received[0].header("content-type"), "application/json");
    }
    if (*c.authorization) {
      EXPECT_EQ(received[0].header("authorization"), c.authorization);
    } else {
      EXPECT_FALSE(received[0].header("authorization").has_value());
    }
  }
  // None of the three successful requests called the log callback.
  EXPECT_TRUE(logged().empty());
}

TEST_F(HttpsRequestTest, PlainHttpWorksAndTheBodyKeepsEveryByte) {
  FakeService service(FakeService::Scheme::Http);
  // Invalid UTF-8, and brackets and braces like those of the answer's own wrapping, pass through
  // untouched inside the answer.
  const std::string odd_bytes = std::string("caf\xC3\xA9 \xFF\xFE bad utf-8 ") + "[x],{y}";
  service.answer(500, odd_bytes);
  const std::string answer =
      RequisicaoHTTPS({service.base_url() + "/x", "GET", "", "json", "5", ""}, &log_line);
  EXPECT_EQ(answer, "[{\"response_code\":500}," + odd_bytes + "]");
  ASSERT_EQ(service.received().size(), 1u);
  EXPECT_EQ(service.received()[0].method, "GET");
}

TEST_F(HttpsRequestTest, TransportFailuresAnswerStatusZeroAndAreLogged) {
  FakeService service;
  FakeService plain(FakeService::Scheme::Http);
  // The service's certificate names 127.0.0.1 only.
  const std::string by_name =
      "https://localhost" + service.base_url().substr(std::string("https://127.0.0.1").size());
  struct Case {
    std::string name;
    std::string address;
    std::string timeout;
    bool trust_test_certificate;
    std::string authorization = "";
  };
  // Every case must fail at or before the transport. The cases cover bad addresses, a zero or
  // non-numeric time-out, tokens whose CR LF or control characters would split or add headers, and
  // credentials that would travel over http or an address with no scheme.
  const std::vector<Case> cases = {
      {"refused", "https://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/", "5",
       true},
      {"untrusted certificate", service.base_url() + "/", "5", false},
      {"empty address", "", "5", true},
      {"not a URL", "not a url at all", "5", true},
      {"other protocol", "file:///etc/hostname", "5", true},
      {"non-numeric time-out", service.base_url() + "/", "ten", true},
      {"zero time-out", service.base_url() + "/", "0", true},
      {"host name the certificate does not name", by_name + "/", "5", true},
      {"token pasted with its line end", service.base_url() + "/", "5", true,
       "Bearer tok3n-value\r\n"},
      {"token adding a header", service.base_url() + "/", "5", true,
       "Bearer tok3n-value\r\nX-Forged: 1"},
      {"control character in a token", service.base_url() + "/", "5", true,
       "Bearer tok3n-value\x1b[2J"},
      {"credentials over plain HTTP", plain.base_url() + "/", "5", true, "Bearer tok3n-value"},
      {"credentials over an address without a scheme",
       plain.base_url().substr(std::string("http://").size()) + "/", "5", true,
       "Bearer tok3n-value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged().clear();
    ScopedEnv trust("ZEL_CA_FILE", c.trust_test_certificate
                                       ? std::optional<std::string>(FakeService::ca_file())
                                       : std::nullopt);
    const std::string answer =
        RequisicaoHTTPS({c.address, "POST", "<a/>", "xml", c.timeout, c.authorization}, &log_line);
    const std::string prefix = "[{\"response_code\":0},";
    ASSERT_EQ(answer.rfind(prefix, 0), 0u) << answer;
    // Strips the prefix and the closing bracket, so an answer ending in ",abc]" gives the reason
    // "abc".
    const std::string reason = answer.substr(prefix.size(), answer.size() - prefix.size() - 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(logged(), std::vector<std::string>{reason});
    EXPECT_EQ(reason.find("tok3n"), std::string::npos) << "a credential reached the log";
  }
  // The refused handshakes and the requests that could be bent were never sent.
  EXPECT_TRUE(service.received().empty());
  EXPECT_TRUE(plain.received().empty());
}

TEST_F(HttpsRequestTest, ATimeOutEndsTheRequestWithStatusZero) {
  FakeService service;
  // The fake service waits 3 before answering while the request allows 1, so the time-out ends the
  // request; "imed out" matches the text whatever the case of its first letter.
  service.answer(200, "late", 3);
  const std::string answer =
      RequisicaoHTTPS({service.base_url() + "/slow", "POST", "<a/>", "xml", "1", ""}, &log_line);
  EXPECT_EQ(answer.rfind("[{\"response_code\":0},", 0), 0u) << answer;
  EXPECT_NE(answer.find("imed out"), std::string::npos) << answer;
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(HttpsRequestTest, AnAnswerBeyondTheLimitIsRefusedCleanly) {
  FakeService service;
  // An answer 10 bytes past kMaxAnswerBytes must be refused with status 0 and a short reason
  // rather than returned, and the logged reason states the limit.
  service.answer(200, std::string(kMaxAnswerBytes + 10, 'x'));
  const std::string answer =
      RequisicaoHTTPS({service.base_url() + "/big", "POST", "<a/>", "xml", "5", ""}, &log_line);
  EXPECT_EQ(answer.rfind("[{\"response_code\":0},", 0), 0u);
  EXPECT_LT(answer.size(), 1000u);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_NE(logged()[0].find(std::to_string(kMaxAnswerBytes)), std::string::npos);
}

}  // namespace
}  // namespace zel
