#pragma once

#include <QString>

#include <optional>

// The protected form of stored passwords (the FTP and POP3 passwords of source configuration files, the
// passwords of connection texts kept in the registry): the password encrypted with this machine's key (an
// authenticated secret box) and written as Base64. The key is a random one, made on first use and kept in
// an owner-only file under $QUENSOR_HOME. Nothing here logs a password or shows one.

// The protected form of a password; "" stays "". Empty when the machine key cannot be read or made: the
// caller must then not store the password in the clear.
std::optional<QString> ProtectPassword(const QString &password);
// The password that a protected form holds; empty when the text is not one made with this machine's key.
std::optional<QString> UnprotectPassword(const QString &stored);
// What a stored value means: the password it protects, or else the value itself, so that a password
// typed into the file by hand is read as typed.
QString ReadStoredPassword(const QString &stored);

// A connection text as it is stored: every Password (PWD) value in its protected form, one that already
// is one kept as it stands. Empty when a password cannot be protected (the text must then not be stored).
std::optional<QString> ProtectConnectText(const QString &text);
// What a stored connection text means: the text with every protected password in the clear, so that a
// text stored by an older version or typed by hand is read as it stands.
QString ReadStoredConnectText(const QString &stored);
// Whether a stored connection text holds a password that is not in its protected form.
bool HoldsClearPassword(const QString &stored);

// The file of the machine key (for support, which copies or removes it).
QString PasswordKeyFile();
