# A loopback SMTP server for the mail tests: prints "PORT n" once it listens and writes each message it
# accepts to FOLDER/mailN.eml, with its envelope in FOLDER/mailN.json. Modes: plain, auth (AUTH required,
# with the user and password given) and refuse (every message is refused).
import socket, sys, os, time, json
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

folder, mode = sys.argv[1], sys.argv[2]
user = sys.argv[3] if len(sys.argv) > 3 else ''
password = sys.argv[4] if len(sys.argv) > 4 else ''

class Sink:
    count = 0
    async def handle_DATA(self, server, session, envelope):
        if mode == 'refuse':
            return '554 refused by the test'
        Sink.count += 1
        base = os.path.join(folder, 'mail%d' % Sink.count)
        with open(base + '.eml', 'wb') as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + '.json', 'w') as f:
            json.dump({'from': envelope.mail_from, 'to': envelope.rcpt_tos,
                       'authenticated': bool(getattr(session, 'authenticated', False))}, f)
        return '250 OK'

def check(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok)

probe = socket.socket(); probe.bind(('127.0.0.1', 0)); port = probe.getsockname()[1]; probe.close()
kwargs = {}
if mode == 'auth':
    kwargs = dict(authenticator=check, auth_required=True, auth_require_tls=False)
controller = Controller(Sink(), hostname='127.0.0.1', port=port, **kwargs)
controller.start()
print('PORT %d' % port, flush=True)
try:
    while True:
        time.sleep(1)
finally:
    controller.stop()
