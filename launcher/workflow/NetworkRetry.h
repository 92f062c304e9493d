#pragma once
// The question a step of the updater asks when the way to the server failed: the player may fix the
// connection and try again, or end as without the question.
class CLauncherStringTable;

// When result is a network failure and the updater is not being stopped: shows "check the
// connection" with the cause and a retry question (Yes/No) and returns true for Yes. Otherwise
// asks nothing and returns false.
bool AskNetworkRetry(CLauncherStringTable* table, int result);
