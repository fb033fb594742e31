// Lists a device's user boxes and the documents of the open ones, with a
// client that node-soap builds from the device's WSDL (mfp-emulator serves
// it at its endpoint with ?wsdl):
//
//   npm install soap
//   node boxes.js http://127.0.0.1:PORT/SOAP/BoxService?wsdl [USER PASSWORD]

'use strict';

const soap = require('soap');

async function main() {
  const [wsdl, user = '', password = ''] = process.argv.slice(2);
  if (!wsdl) {
    console.error('usage: node boxes.js http://HOST:PORT/SOAP/BoxService?wsdl [USER PASSWORD]');
    process.exit(64);
  }
  const client = await soap.createClientAsync(wsdl);
  const account = {UserName: user, UserPassword: password};

  const [{BOX_INFO_LIST: list}] = await client.getBoxListAsync({BoxKind: 'user_box', ...account});
  for (const box of list.BoxListInfo ?? []) {
    const number = box.BoxBaseInfo.attributes.BoxNumber;
    const {BoxName: name, SecurityOption: security} = box.BoxDetails;
    let contents = 'private';
    if (security === 'public') {
      const [{DOC_INFO_LIST: docs}] = await client.getDocListAsync(
          {...account, BoxKind: 'user_box', BoxNumber: number, BoxPassword: ''});
      const names = (docs.UserDocInfo ?? []).map((d) => `${d.DocumentName} (${d.PageCount} p.)`);
      contents = names.length ? names.join(', ') : 'empty';
    }
    console.log(`user box ${number} "${name}": ${contents}`);
  }
}

main().catch((e) => {
  // A device's refusal is a SOAP fault with its own code and text.
  const detail = e.root?.Envelope?.Body?.Fault?.detail?.mfp;
  console.error(detail ? `refused: ${detail.errormsg} (${detail.errorcode})` : e.message);
  process.exit(1);
});
