// A node-soap client built from the WSDL that mfp-emulator serves calls every
// operation on the demonstration data (with --login) and checks what it
// reads: lists as arrays, each record's fields and attributes. Every raw
// answer is saved to ANSWER_DIR for the schema check of the same test.
//
//   node all_operations.js WSDL_URL ANSWER_DIR

'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const soap = require('soap');

const [wsdlUrl, answerDir] = process.argv.slice(2);
const account = {UserName: 'alice', UserPassword: 'alice'};
let saved = 0;

function save(operation, body) {
  saved += 1;
  const name = `${String(saved).padStart(2, '0')}-${operation}.xml`;
  fs.writeFileSync(path.join(answerDir, name), body);
}

async function call(client, operation, args) {
  const [result, raw] = await client[`${operation}Async`]({...account, ...args});
  save(operation, raw);
  return result;
}

function base(record) {
  return record.BoxBaseInfo.attributes;
}

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({status: res.statusCode, body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

async function users(client) {
  const list = (await call(client, 'getUserList', {})).USER_INFO_LIST;
  assert.equal(String(list.UserCount), '3');
  assert.deepEqual(list.UserInfo, [
    {UserID: '1', UserLoginName: 'admin', UserName: 'Administrator', UserNameKana: 'adominisutoreta'},
    {UserID: '2', UserLoginName: 'alice', UserName: 'Alice Example', UserNameKana: 'arisu'},
    {UserID: '3', UserLoginName: 'bob', UserName: 'Bob Example', UserNameKana: 'bobu'},
  ]);
}

async function boxes(client) {
  const all = (await call(client, 'getBoxList', {BoxKind: 'all'})).BOX_INFO_LIST;
  assert.deepEqual([all.UserBoxCount, all.FaxRecvBoxCount, all.FaxSendBoxCount].map(String),
                   ['3', '1', '1']);
  assert.deepEqual(all.BoxListInfo.map((e) => [base(e).BoxKind, base(e).BoxNumber]), [
    ['user_box', '1'], ['user_box', '2'], ['user_box', '10'], ['fax_box', '1'],
    ['fax_polling_box', '0'],
  ]);
  assert.deepEqual(all.BoxListInfo[1].BoxDetails,
                   {BoxName: 'Alice', BoxOwnerID: '2', SecurityOption: 'private'});
  assert.equal(all.BoxListInfo[4].BoxDetails, undefined);

  // A list of one is still a list.
  const fax = (await call(client, 'getBoxList', {BoxKind: 'fax_box'})).BOX_INFO_LIST;
  assert.ok(Array.isArray(fax.BoxListInfo));
  assert.equal(fax.BoxListInfo.length, 1);
  assert.equal(fax.BoxListInfo[0].BoxDetails.BoxName, 'Incoming');

  const secret = (await call(client, 'getBoxAttribute',
                             {BoxKind: 'user_box', BoxNumber: '2', BoxPassword: '1234'})).BOX_INFO;
  assert.deepEqual(base(secret), {BoxKind: 'user_box', BoxNumber: '2'});
  assert.deepEqual(secret.BoxDetails, {
    BoxName: 'Alice', BoxNameKana: 'arisu', BoxPassword: '1234', BoxOwnerID: '2',
    SecurityOption: 'private', DiskQuota: '0', AutoDelete: '0', BoxUsage: '0',
  });
  const polling = (await call(client, 'getBoxAttribute',
                              {BoxKind: 'fax_polling_box', BoxPassword: ''})).BOX_INFO;
  assert.equal(base(polling).BoxKind, 'fax_polling_box');
  assert.equal(String(polling.FaxSendBoxDetails.SendAutoDelete), 'false');

  const free = (await call(client, 'getBoxMinNo', {BoxKind: 'user_box'})).BOX_FREE_MIN_NO;
  assert.deepEqual(base(free), {BoxKind: 'user_box', BoxNumber: '3'});

  const made = (await call(client, 'createBox', {
    BoxKind: 'user_box', BoxName: 'Project', BoxNameKana: 'purojekuto', BoxNumber: '3',
    BoxOwnerID: '2', SecurityOption: 'private', BoxPassword: '42', AutoDelete: 7, DiskQuota: 500,
  })).BOX_INFO;
  assert.deepEqual(base(made), {BoxKind: 'user_box', BoxNumber: '3'});
  assert.equal(made.BoxDetails.BoxName, 'Project');
  assert.equal(String(made.BoxDetails.AutoDelete), '7');

  const changed = (await call(client, 'modifyBox', {
    BoxKind: 'user_box', OldBoxNumber: '3', OldBoxPassword: '42', BoxName: 'Archive',
    BoxNameKana: 'akaibu', BoxNumber: '4', BoxOwnerID: '3', SecurityOption: 'public',
    BoxPassword: '', ChangePassword: true, AutoDelete: 0, DiskQuota: 900,
  })).BOX_INFO;
  assert.deepEqual(base(changed), {BoxKind: 'user_box', BoxNumber: '4'});
  assert.equal(changed.BoxDetails.BoxName, 'Archive');
  assert.equal(changed.BoxDetails.SecurityOption, 'public');
  assert.equal(changed.BoxDetails.BoxPassword, '');

  const sent = (await call(client, 'modifyFaxSendBox', {SendAutoDelete: true})).BOX_INFO;
  assert.equal(String(sent.FaxSendBoxDetails.SendAutoDelete), 'true');
}

const general = {BoxKind: 'user_box', BoxNumber: '1', BoxPassword: ''};
const scans = {BoxKind: 'user_box', BoxNumber: '10', BoxPassword: ''};

async function documents(client) {
  const list = (await call(client, 'getDocList', general)).DOC_INFO_LIST;
  assert.deepEqual(base(list), {BoxKind: 'user_box', BoxNumber: '1'});
  assert.equal(String(list.DocumentCount), '6');
  assert.deepEqual(list.UserDocInfo.map((d) => d.DocumentName),
                   ['scan0001', 'scan0002', 'scan0003', 'scan0004', 'scan0005', 'report']);
  assert.deepEqual(list.UserDocInfo.map((d) => String(d.PageCount)), ['2', '3', '1', '2', '3', '12']);
  assert.deepEqual(list.UserDocInfo[0], {
    DocumentName: 'scan0001', PageCount: '2', Resolution: '600x600', DataSize: '40960',
    SaveDate: '2024-01-01T09:30:00', DocumentSize: 'A4', Color: 'grayscale',
  });
  assert.equal(list.FaxDocInfo, undefined);

  const fax = (await call(client, 'getDocList',
                          {BoxKind: 'fax_box', BoxNumber: '1', BoxPassword: ''})).DOC_INFO_LIST;
  assert.ok(Array.isArray(fax.FaxDocInfo));
  assert.deepEqual(fax.FaxDocInfo[0], {
    DocumentName: 'fax0001', PageCount: '2', Resolution: '200x200', DataSize: '40960',
    SaveDate: '2024-01-01T00:00:00', FaxNumber: '0312345678', FaxName: 'Head Office', IFaxInfo: '',
  });
  const polled = (await call(client, 'getDocList',
                             {BoxKind: 'fax_polling_box', BoxNumber: '0', BoxPassword: ''}))
                     .DOC_INFO_LIST;
  assert.deepEqual(polled.FaxDocInfo.map((d) => [d.DocumentName, d.FaxName]), [['poll0001', 'Branch']]);

  const report = (await call(client, 'getDocAttribute', {...general, DocumentName: 'report'})).DOC_INFO;
  assert.equal(report.UserDocInfo.DocumentName, 'report');
  assert.equal(String(report.UserDocInfo.PageCount), '12');
  assert.equal(String(report.UserDocInfo.DataSize), '523001');
  assert.equal(report.UserDocInfo.Color, 'grayscale');

  const renamed = (await call(client, 'modifyDocAttribute',
                              {...general, OldDocumentName: 'scan0005', DocumentName: 'final'}))
                      .DOC_INFO;
  assert.equal(renamed.UserDocInfo.DocumentName, 'final');

  const transfer = {
    SrcBoxKind: 'user_box', SrcBoxNumber: '1', SrcBoxPassword: '', DstBoxNumber: '10',
    DstBoxPassword: '', OverWriteFlg: false,
  };
  await call(client, 'copyDoc', {...transfer, SrcDocumentName: 'report', DstDocumentName: 'copy'});
  await call(client, 'moveDoc', {...transfer, SrcDocumentName: 'scan0004', DstDocumentName: 'moved'});
  const moved = (await call(client, 'getDocList', scans)).DOC_INFO_LIST;
  assert.deepEqual(moved.UserDocInfo.map((d) => d.DocumentName), ['copy', 'moved']);
  const left = (await call(client, 'getDocList', general)).DOC_INFO_LIST;
  assert.deepEqual(left.UserDocInfo.map((d) => d.DocumentName),
                   ['scan0001', 'scan0002', 'scan0003', 'final', 'report']);
}

function png(thumbnail) {
  const image = Buffer.from(thumbnail.Image.ImageData, 'base64');
  assert.equal(String(thumbnail.Image.ImageSize), String(image.length));
  assert.equal(thumbnail.Image.ImageType, 'PNG');
  assert.equal(image.subarray(1, 4).toString(), 'PNG');
}

async function thumbnails(client) {
  const one = (await call(client, 'getThumbnail',
                          {BoxKind: 'user_box', BoxNumber: '2', BoxPassword: '1234',
                           DocumentName: 'letter'})).THUMBNAIL;
  assert.ok(Array.isArray(one));
  assert.equal(one.length, 1);
  assert.deepEqual(base(one[0]), {BoxKind: 'user_box', BoxNumber: '2'});
  assert.equal(one[0].UserDocInfo.DocumentName, 'letter');
  assert.equal(one[0].UserDocInfo.DocumentSize, 'Letter');
  png(one[0]);

  const two = (await call(client, 'getThumbnail', {
    ...general, ThumbnailDocList: {DocumentInfo: [{DocumentName: 'scan0002'}, {DocumentName: 'report'}]},
  })).THUMBNAIL;
  assert.deepEqual(two.map((t) => t.UserDocInfo.DocumentName), ['scan0002', 'report']);
  two.forEach(png);

  const fax = (await call(client, 'getThumbnail',
                          {BoxKind: 'fax_box', BoxNumber: '1', BoxPassword: '', DocumentName: 'fax0001'}))
                  .THUMBNAIL;
  assert.equal(fax[0].FaxDocInfo.FaxName, 'Head Office');
}

async function downloads(client, origin) {
  const started = (await call(client, 'download', {
    DownloadType: 'download', ...general, ImageType: 'PDF', DocumentName: 'report', PageNo: 2,
  })).DOWNLOAD_STATUS.JobInfo;
  assert.equal(String(started.JobID), '1');
  assert.equal(started.JobStatus, 'running');
  const status = (await call(client, 'getDownloadStatus', {JobID: 1})).DOWNLOAD_STATUS.JobInfo;
  assert.equal(status.JobStatus, 'finish');
  assert.match(status.PATH, /report_2\.pdf$/);
  const file = await get(origin + status.PATH);
  assert.equal(file.status, 200);
  assert.equal(file.body.subarray(0, 5).toString(), '%PDF-');
  assert.equal(await call(client, 'finishDownload', {JobID: 1, JobResult: 'finish'}), null);
}

async function removals(client) {
  const docs = (await call(client, 'removeDoc', {
    ...general, RemoveDocList: {DocumentInfo: [{DocumentName: 'scan0001'}, {DocumentName: 'nothing'}]},
  })).DOC_REMOVE;
  assert.deepEqual(base(docs), {BoxKind: 'user_box', BoxNumber: '1'});
  assert.deepEqual(docs.RemoveInfo.map((r) => [r.DocumentName, String(r.RemoveResult)]),
                   [['scan0001', '0'], ['nothing', '40']]);

  const all = (await call(client, 'removeDocAll', scans)).DOC_REMOVE;
  assert.deepEqual(all.RemoveInfo.map((r) => [r.DocumentName, String(r.RemoveResult)]),
                   [['copy', '0'], ['moved', '0']]);

  const gone = (await call(client, 'removeBox', {
    RemoveBoxList: {BoxInfo: [{BoxKind: 'user_box', BoxNumber: '4', BoxPassword: ''},
                              {BoxKind: 'fax_box', BoxNumber: '99', BoxPassword: ''}]},
  })).BOX_REMOVED_LIST;
  assert.deepEqual(gone.RemoveInfo.map((r) => [base(r).BoxNumber, String(r.RemoveResult)]),
                   [['4', '0'], ['99', '30']]);
}

async function fault(client) {
  await assert.rejects(
      client.getBoxAttributeAsync({...account, BoxKind: 'user_box', BoxNumber: '2', BoxPassword: 'x'}),
      (e) => {
        save('fault', e.body);
        const f = e.root.Envelope.Body.Fault;
        assert.equal(f.faultcode, 'SOAP-ENV:Server');
        assert.equal(String(f.detail.mfp.errorcode), '31');
        assert.equal(f.detail.mfp.errormsg, 'Box password is wrong [user_box 2]');
        return true;
      });
}

(async () => {
  const client = await soap.createClientAsync(wsdlUrl);
  const origin = new URL(wsdlUrl).origin;
  await users(client);
  await boxes(client);
  await documents(client);
  await thumbnails(client);
  await downloads(client, origin);
  await removals(client);
  await fault(client);
  console.log(`all operations read as described: ${saved} answers saved`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
