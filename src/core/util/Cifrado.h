#pragma once

// Settings every connection to the local database applies right after its key. The page
// size is part of the file format: the creator and every reader must agree on it.
namespace Cifrado {
inline constexpr const char* kTamanoPagina = "PRAGMA cipher_page_size = 1024";
// Decrypted pages kept per connection (KiB when negative; taken only as pages are read);
// lookups in a table of a million records then rarely decrypt a page again.
inline constexpr const char* kCachePaginas = "PRAGMA cache_size = -16384";
}  // namespace Cifrado
