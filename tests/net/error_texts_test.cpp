/*
 * Checks the text that net::errorText gives for socket error codes, in three ways that cover each
 * other. Hand-picked cases cover codes with a text and codes that must fall back to "NO_ERROR", a
 * sweep over a code range counts the entries, and a full second list compares each text letter by
 * letter. The count and the list have to be changed together whenever an entry is added or
 * removed.
 */
#include "net/error_texts.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  int32_t code;
  const char* text;
};

class ErrorTexts : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorTexts, GivesTheTextOfItsCode) {
  EXPECT_EQ(net::errorText(GetParam().code), GetParam().text);
}

// The codes without an entry sit next to ones that have one: 10065 has a text, 10066 and 10067 do
// not. The sign counts too, since 10060 gives " Time Out" and -10060 gives "NO_ERROR".
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTexts,
    ::testing::Values(Case{0, "NO_ERROR"}, Case{10066, "NO_ERROR"}, Case{10067, "NO_ERROR"},
                      Case{-1, "NO_ERROR"}, Case{-10060, "NO_ERROR"}, Case{10060, " Time Out"},
                      Case{10013, "WSEACCES"}, Case{10110, "WSA_E_NO_MORE"},
                      Case{10102, "WSAENOMORE"}, Case{10061, " Connection Refused"},
                      Case{10065, " UnReached Host"}, Case{10092, " Version Not Supported"},
                      Case{10042, " Option Not Available"}, Case{11001, "WSAHOST_NOT_FOUND"},
                      Case{11004, "WSANO_DATA"}, Case{10112, "WSAEREFUSED"}));

TEST(ErrorTextsTable, HoldsFiftySixCodesWithoutTrailingBlanks) {
  int known = 0;
  for (int32_t code = 10000; code < 11100; ++code) {
    const auto t = net::errorText(code);
    // The fallback text is the only sign of a gap, so an entry whose own text was "NO_ERROR" would
    // go uncounted.
    if (t == "NO_ERROR") continue;
    ++known;
    // Only the end is checked, because a leading blank belongs to texts such as " Time Out".
    EXPECT_NE(t.back(), ' ') << code;
    EXPECT_EQ(t.find('\n'), std::string_view::npos) << code;
  }
  EXPECT_EQ(known, 56);
}

// The whole table, written out once more from the list of texts: a wrong
// letter or a lost blank in any entry shows here.
TEST(ErrorTextsTable, EveryCodeGivesItsText) {
  const Case all[] = {
      {10004, "WSAEINTR"},
      {10009, "WSAEBADF"},
      {10013, "WSEACCES"},
      {10014, "WSAEFAULT"},
      {10022, "WSAEINVAL"},
      {10024, "WSAEMFILE"},
      {10035, "WSAEWOULDBLOCK"},
      {10036, "WSAEINPROGRESS"},
      {10037, "WSAEALREADY"},
      {10038, "WSAENOTSOCK"},
      {10039, "WSAEDESTADDRREQ"},
      {10040, "WSAEMSGSIZE"},
      {10041, "WSAEPROTOTYPE"},
      {10042, " Option Not Available"},
      {10043, " Protocol Not Supported"},
      {10044, " Socket Not Supported"},
      {10045, " Option Not Supported"},
      {10046, "WSAEPFNOSUPPORT"},
      {10047, "WSAEAFNOSUPPORT"},
      {10048, " Address In Use"},
      {10049, " Address Not Available"},
      {10050, " Net Down"},
      {10051, " Net UnReached"},
      {10052, "WSAENETRESET"},
      {10053, " Connection Aborted"},
      {10054, "WSAECONNRESET"},
      {10055, "WSAENOBUFS"},
      {10056, "WSAEISCONN"},
      {10057, " Not Connected"},
      {10058, "WSAESHUTDOWN"},
      {10059, "WSAETOOMANYREFS"},
      {10060, " Time Out"},
      {10061, " Connection Refused"},
      {10062, "WSAELOOP"},
      {10063, "WSAENAMETOOLONG"},
      {10064, "WSAEHOSTDOWN"},
      {10065, " UnReached Host"},
      {10091, "WSASYSNOTREADY"},
      {10092, " Version Not Supported"},
      {10093, "WSANOTINITIALISED"},
      {10101, "WSAEDISCON"},
      {10102, "WSAENOMORE"},
      {10103, "WSAECANCELLED"},
      {10104, "WSAEINVALIDPROCTABLE"},
      {10105, "WSAEINVALIDPROVIDER"},
      {10106, "WSAEPROVIDERFAILEDINIT"},
      {10107, "WSASYSCALLFAILURE"},
      {10108, "WSASERVICE_NOT_FOUND"},
      {10109, "WSATYPE_NOT_FOUND"},
      {10110, "WSA_E_NO_MORE"},
      {10111, "WSA_E_CANCELLED"},
      {10112, "WSAEREFUSED"},
      {11001, "WSAHOST_NOT_FOUND"},
      {11002, "WSATRY_AGAIN"},
      {11003, "WSANO_RECOVERY"},
      {11004, "WSANO_DATA"},
  };
  // All 56 codes listed here lie within the sweep's range of 10000 to 11099, so together with its
  // count of 56 this proves that no unlisted code in that range has a text.
  EXPECT_EQ(std::size(all), 56u);
  for (const Case& c : all) EXPECT_EQ(net::errorText(c.code), c.text) << c.code;
}

}  // namespace
