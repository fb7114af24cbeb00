#pragma once

#include <QString>

#include <optional>

// The protected form of the passwords that source configuration files hold (FTP and POP3): the password
// encrypted with this machine's key (an authenticated secret box) and written as Base64. The key is a
// random one, made on first use and kept in an owner-only file under $QUENSOR_HOME. Nothing here logs a
// password or shows one.

// The protected form of a password; "" stays "". Empty when the machine key cannot be read or made: the
// caller must then not store the password in the clear.
std::optional<QString> ProtectPassword(const QString &password);
// The password that a protected form holds; empty when the text is not one made with this machine's key.
std::optional<QString> UnprotectPassword(const QString &stored);
// What a stored value means: the password it protects, or else the value itself, so that a password
// typed into the file by hand is read as typed.
QString ReadStoredPassword(const QString &stored);

// The FTP password a source uses when its file names none: a placeholder address that anonymous FTP
// logins expect. A machine-wide setting ("DefaultFTPPassword" under the capture program's key) whose
// default is the built-in placeholder.
QString DefaultFTPPassword();

// The file of the machine key (for support, which copies or removes it).
QString PasswordKeyFile();
