/*
 * Checks the two functions of document_address.h with tables of strings. Addresses of a Google
 * Docs document must give back the id inside them. Near misses, which differ from such an address
 * in one part such as scheme, host, path or id, must give an empty view. The last test pins the
 * alphabet of ids that the address parser relies on for its final check.
 */
#include "src/config/document_address.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Holds a digit, an upper and a lower case letter, "-" and "_", so one id exercises each kind of
// character that IsDocumentID accepts.
const std::string kID = "1AbC-d_9";

TEST(DocumentIDFromAddress, TakesTheIDOutOfDocumentAddresses) {
  for (const std::string& address : std::vector<std::string>{
           "https://docs.google.com/document/d/" + kID + "/edit?usp=sharing",
           "https://docs.google.com/document/d/" + kID,
           "https://docs.google.com/document/d/" + kID + "/",
           "https://docs.google.com/document/d/" + kID + "/edit",
           "https://docs.google.com/document/d/" + kID + "/edit#heading=h.x1",
           "https://docs.google.com/document/d/" + kID + "/view",
           "https://docs.google.com/document/d/" + kID + "/export?format=pdf",
           "https://docs.google.com/document/d/" + kID + "?usp=sharing",
           "https://docs.google.com/document/u/0/d/" + kID + "/edit",
           "https://docs.google.com/document/u/12/d/" + kID,
           "http://docs.google.com/document/d/" + kID + "/edit",
           "HTTPS://Docs.Google.COM/document/d/" + kID + "/edit",
       }) {
    // The result is a view into `address`, so it must be compared while the loop's string is
    // alive.
    EXPECT_EQ(DocumentIDFromAddress(address), kID) << address;
  }
}

// Left as they are, so that the id check refuses them with the whole text.
TEST(DocumentIDFromAddress, LeavesWhatIsNoDocumentAddress) {
  // "/document/u/d/" has no digits after "u/", so consumeAccount leaves the text as it was and the
  // "d/" expected next is not found.
  for (const std::string& value : std::vector<std::string>{
           kID,
           "",
           "https://docs.google.com/document/d/",
           "https://docs.google.com/document/d//edit",
           "https://docs.google.com/document/d/e/2PACX-1vQ/pub",  // published to the web
           "https://docs.google.com/document/d/" + kID + "%20/edit",
           "https://docs.google.com/document/d/" + kID + ".pdf",
           "https://docs.google.com/document/u/d/" + kID,
           "https://docs.google.com/document/u/x/d/" + kID,
           "https://docs.google.com/document/" + kID,
           "https://docs.google.com/spreadsheets/d/" + kID + "/edit",
           "https://docs.google.com/Document/d/" + kID,
           "https://drive.google.com/file/d/" + kID + "/view",
           "https://docs.google.com.example.com/document/d/" + kID,
           "https://docs.google.com:443/document/d/" + kID,
           "https://user@docs.google.com/document/d/" + kID,
           "ftp://docs.google.com/document/d/" + kID,
           "docs.google.com/document/d/" + kID,
           " https://docs.google.com/document/d/" + kID,
       }) {
    EXPECT_EQ(DocumentIDFromAddress(value), "") << value;
  }
}

TEST(IsDocumentID, LettersDigitsHyphensAndUnderscoresOnly) {
  for (const char* id : {"a", "Z", "0", "-", "_", "1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdEF"}) {
    EXPECT_TRUE(IsDocumentID(id)) << id;
  }
  // "\xC3\xA4" is one letter in UTF-8 but two bytes outside ASCII; the check goes byte by byte and
  // refuses the first.
  for (const char* id : {"", "a b", "a.b", "a/b", "a?b", "a%20", "\xC3\xA4", "a\tb", "a+b"}) {
    EXPECT_FALSE(IsDocumentID(id)) << id;
  }
}

}  // namespace
