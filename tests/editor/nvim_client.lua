-- Neovim's own LSP client against pl0lsp: run by tests/lsp_nvim.sh as
--   nvim --headless --clean -c 'luafile nvim_client.lua' (in the work folder)
-- with pl0lsp on the PATH and the set-up of docs/editors.md in snippet.lua. Each check that fails is written to
-- standard error; the exit status is the number of failures.
local failures = 0
local function check(name, ok, detail)
  if not ok then
    failures = failures + 1
    io.stderr:write('FAIL ' .. name .. ': ' .. vim.inspect(detail) .. '\n')
  end
end
local function finish()
  vim.cmd('cquit ' .. failures)
end

-- The set-up of docs/editors.md starts the server and attaches every
-- .pl0 buffer to it.
dofile('snippet.lua')
local client

-- Opens file in a buffer of its own, which the set-up attaches.
local function open(file)
  vim.cmd('edit ' .. file)
  local buf = vim.api.nvim_get_current_buf()
  vim.wait(5000, function() return next(vim.lsp.buf_get_clients(buf)) ~= nil end, 20)
  local attached = vim.lsp.buf_get_clients(buf)
  local id = next(attached)
  if id == nil then
    io.stderr:write('FAIL attach: no client attached to ' .. file .. '\n')
    vim.cmd('cquit 1')
  end
  client = id
  return buf
end

local function request(buf, method, params)
  local replies = vim.lsp.buf_request_sync(buf, method, params, 5000)
  local reply = replies and replies[client]
  -- 0.7 names the error "error", later versions "err".
  return reply and reply.result, reply and (reply.error or reply.err)
end

local function at(buf, line, character)
  return { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
end

-- Diagnostics of a program with errors: '=' for ':=', then an undeclared name.
local bad = open('errors.pl0')
vim.wait(5000, function() return #vim.diagnostic.get(bad) >= 2 end, 20)
local diags = vim.diagnostic.get(bad)
table.sort(diags, function(a, b) return a.lnum < b.lnum end)
check('diagnostics count', #diags == 2, diags)
check('diagnostic 13', diags[1] and diags[1].lnum == 2 and diags[1].code == 13
  and diags[1].severity == vim.diagnostic.severity.ERROR, diags[1])
check('diagnostic 11', diags[2] and diags[2].lnum == 3 and diags[2].code == 11
  and diags[2].message:find("'y'") ~= nil, diags[2])

-- An edit that mends the program: its diagnostics go.
vim.api.nvim_buf_set_lines(bad, 2, 4, false, { '  x := 1' })
vim.wait(5000, function() return #vim.diagnostic.get(bad) == 0 end, 20)
check('diagnostics after an edit', #vim.diagnostic.get(bad) == 0, vim.diagnostic.get(bad))

local buf = open('scope.pl0')
-- Hover on a variable: x in inner is outer's own x.
local hover = request(buf, 'textDocument/hover', at(buf, 5, 4))
local text = hover and hover.contents and hover.contents.value or ''
check('hover', text:find('variable x', 1, true) and text:find('level 1, address 3', 1, true), hover)

-- Go to definition across procedures: depth in inner is the main program's.
local def = request(buf, 'textDocument/definition', at(buf, 6, 4))
if def and def[1] then def = def[1] end
check('definition', def and def.range and def.range.start.line == 0 and def.range.start.character == 7, def)

-- Rename outer's x (used in inner) and apply it as the client does.
local params = at(buf, 2, 6)
params.newName = 'count'
local edit = request(buf, 'textDocument/rename', params)
check('rename answered', edit ~= nil, edit)
if edit then vim.lsp.util.apply_workspace_edit(edit, 'utf-16') end
local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
check('rename applied', lines[3] == '  var count;' and lines[6] == '    count := count + 10;'
  and lines[10] == '  count := 1;' and lines[15] == '  x := 100;', lines)
-- A keyword is refused.
params.position.character = 6
params.newName = 'begin'
local refused, err = request(buf, 'textDocument/rename', params)
check('rename refused', refused == nil and err ~= nil, err)

-- Formatting: a program on one line comes out as the examples are written.
local messy = open('messy.pl0')
vim.lsp.buf.formatting_sync(nil, 5000)
local got = vim.api.nvim_buf_get_lines(messy, 0, -1, false)
local want = vim.fn.readfile('messy.want')
check('formatting', vim.deep_equal(got, want), got)

vim.lsp.stop_client(client)
finish()
